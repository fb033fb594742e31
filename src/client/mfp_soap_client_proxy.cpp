/*
 * Keeps the switch that decides whether the stored proxy takes part: while it is off, both
 * authentication methods answer false without asking proxy_info_, which get_proxy_info() returns
 * regardless.
 */
#include "client/mfp_soap_client_impl.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

void MfpSoapClient::set_proxy_option(bool enable) {
    LogManager::log().puts(Log::INFO, "MfpSoapClient::set_proxy_option([%s])",
                           enable ? "true" : "false");
    impl_->use_proxy_ = enable;
}

bool MfpSoapClient::is_need_auth_proxy() const {
    return impl_->use_proxy_ && impl_->proxy_info_.is_need_auth_proxy();
}

bool MfpSoapClient::auth_proxy(const char* user, const char* pass) {
    if (!impl_->use_proxy_) return false;
    LogManager::log().puts(Log::FINE, "MfpSoapClient::auth_proxy(user[%s], pass[****])",
                           user != nullptr ? user : "(null)");
    return impl_->proxy_info_.auth(user, pass);
}

bool MfpSoapClient::is_enable_proxy() const { return impl_->use_proxy_; }

const ProxyInfo& MfpSoapClient::get_proxy_info() const { return impl_->proxy_info_; }

}  // namespace tarnwick
