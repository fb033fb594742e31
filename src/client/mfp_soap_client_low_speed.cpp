/*
 * Stores and reads back the low-speed bound for downloads, a byte rate and a number of seconds, in
 * the client's impl_. Neither value is checked here.
 */
#include "client/mfp_soap_client_impl.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

void MfpSoapClient::set_download_low_speed_limit(unsigned int bytes_per_second,
                                                 unsigned int seconds) {
    LogManager::log().puts(Log::FINE,
                           "MfpSoapClient::set_download_low_speed_limit(bytes[%u], seconds[%u])",
                           bytes_per_second, seconds);
    // The two values are stored one after the other, not as a unit.
    impl_->low_speed_bytes_ = bytes_per_second;
    impl_->low_speed_seconds_ = seconds;
}

unsigned int MfpSoapClient::get_download_low_speed_bytes() const { return impl_->low_speed_bytes_; }

unsigned int MfpSoapClient::get_download_low_speed_seconds() const {
    return impl_->low_speed_seconds_;
}

}  // namespace tarnwick
