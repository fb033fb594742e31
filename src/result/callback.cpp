#include <cstdint>

#include "result/operations.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

Callback::Callback(WindowHandle window) : window_(window) {}

// An atomic cannot be copied, so the handle is read out and stored anew.
Callback::Callback(const Callback& other) : window_(other.get_windows_handle()) {}

Callback& Callback::operator=(const Callback& other) {
    window_.store(other.get_windows_handle(), std::memory_order_release);
    return *this;
}

void Callback::set_windows_handle(WindowHandle window) {
    LogManager::log().puts(Log::FINE, "Callback::set_windows_handle(HWND[0x%lx])",
                           static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)));
    window_.store(window, std::memory_order_release);
}

void Callback::operator()(ResultInfo& result) const {
    LogManager::log().puts(
        Log::FINE, "*** Callback() - ResultInfo(ServiceID[%d] RequestID[%d] ResultCode[%d])",
        static_cast<int>(result.get_service_id()), result.get_req_id(),
        static_cast<int>(result.get_result_code()));
    WindowHandle window = get_windows_handle();
    if (window == nullptr) {
        return;
    }
    const auto code = static_cast<std::uintptr_t>(result.get_result_code());
    if (operations::is_notice(result)) {
        if (const auto* notice = dynamic_cast<const ResultInfo_DownloadProgress*>(&result)) {
            window->send_progress(*notice, code);
            return;
        }
    }
    window->send_message(RESULT_MESSAGE, code, reinterpret_cast<std::intptr_t>(&result));
}

long ResultWindow::send_progress(const ResultInfo_DownloadProgress& notice, std::uintptr_t wparam) {
    // The notice is not changed by a window; the message type has no const.
    return send_message(
        RESULT_MESSAGE, wparam,
        reinterpret_cast<std::intptr_t>(const_cast<ResultInfo_DownloadProgress*>(&notice)));
}

}  // namespace tarnwick
