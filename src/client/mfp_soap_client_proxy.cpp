#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick {

void MfpSoapClient::set_proxy_option(bool enable) {
    LogManager::log().puts(Log::INFO, "MfpSoapClient::set_proxy_option([%s])",
                           enable ? "true" : "false");
    use_proxy_ = enable;
}

bool MfpSoapClient::is_need_auth_proxy() const {
    return use_proxy_ && proxy_info_.is_need_auth_proxy();
}

bool MfpSoapClient::auth_proxy(const char* user, const char* pass) {
    if (!use_proxy_) return false;
    LogManager::log().puts(Log::FINE, "MfpSoapClient::auth_proxy(user[%s], pass[****])",
                           user != nullptr ? user : "(null)");
    return proxy_info_.auth(user, pass);
}

}  // namespace tarnwick
