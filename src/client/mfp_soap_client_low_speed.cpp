#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

void MfpSoapClient::set_download_low_speed_limit(unsigned int bytes_per_second,
                                                 unsigned int seconds) {
    LogManager::log().puts(Log::FINE,
                           "MfpSoapClient::set_download_low_speed_limit(bytes[%u], seconds[%u])",
                           bytes_per_second, seconds);
    low_speed_bytes_ = bytes_per_second;
    low_speed_seconds_ = seconds;
}

}  // namespace tarnwick
