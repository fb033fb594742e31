#include "client/mfp_soap_client_impl.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

void MfpSoapClient::set_download_low_speed_limit(unsigned int bytes_per_second,
                                                 unsigned int seconds) {
    LogManager::log().puts(Log::FINE,
                           "MfpSoapClient::set_download_low_speed_limit(bytes[%u], seconds[%u])",
                           bytes_per_second, seconds);
    impl_->low_speed_bytes_ = bytes_per_second;
    impl_->low_speed_seconds_ = seconds;
}

unsigned int MfpSoapClient::get_download_low_speed_bytes() const { return impl_->low_speed_bytes_; }

unsigned int MfpSoapClient::get_download_low_speed_seconds() const {
    return impl_->low_speed_seconds_;
}

void MfpSoapClient::set_max_download_bytes(std::uint64_t bytes) {
    // std::uint64_t is a different type on different platforms, so the cast makes the argument fit
    // %llu.
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_max_download_bytes([%llu])",
                           static_cast<unsigned long long>(bytes));
    impl_->max_download_bytes_ = bytes;
}

std::uint64_t MfpSoapClient::get_max_download_bytes() const { return impl_->max_download_bytes_; }

void MfpSoapClient::set_download_timeout_msec(unsigned int ms) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_download_timeout_msec([%u])", ms);
    impl_->download_timeout_msec_ = ms;
}

void MfpSoapClient::set_exchange_observer(ExchangeObserver* observer) {
    LogManager::log().puts(Log::FINE, "MfpSoapClient::set_exchange_observer(%s)",
                           observer != nullptr ? "set" : "none");
    impl_->observer_.store(observer, std::memory_order_release);
}

ExchangeObserver* MfpSoapClient::get_exchange_observer() const {
    return impl_->observer_.load(std::memory_order_acquire);
}

unsigned int MfpSoapClient::get_download_timeout_msec() const {
    return impl_->download_timeout_msec_;
}

}  // namespace tarnwick
