#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

void MfpSoapClient::set_max_response_bytes(std::size_t bytes) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_max_response_bytes([%zu])", bytes);
    max_response_bytes_ = bytes;
}

void MfpSoapClient::set_keep_alive(bool enable) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_keep_alive([%s])",
                           enable ? "true" : "false");
    keep_alive_ = enable;
}

}  // namespace tarnwick
