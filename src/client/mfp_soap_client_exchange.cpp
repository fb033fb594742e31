/*
 * Stores the response size limit and the keep-alive switch in Impl, from where take_settings
 * copies them out for the workers. Both are taken unchecked; until set, the default limit and no
 * keep-alive apply.
 */
#include "client/mfp_soap_client_impl.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

void MfpSoapClient::set_max_response_bytes(std::size_t bytes) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_max_response_bytes([%zu])", bytes);
    impl_->max_response_bytes_ = bytes;
}

void MfpSoapClient::set_keep_alive(bool enable) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_keep_alive([%s])",
                           enable ? "true" : "false");
    impl_->keep_alive_ = enable;
}

std::size_t MfpSoapClient::get_max_response_bytes() const { return impl_->max_response_bytes_; }

bool MfpSoapClient::is_keep_alive() const { return impl_->keep_alive_; }

}  // namespace tarnwick
