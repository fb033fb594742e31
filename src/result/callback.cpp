#include <cstdint>

#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

Callback::Callback(WindowHandle window) : window_(window) {}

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
    window->send_message(RESULT_MESSAGE, static_cast<std::uintptr_t>(result.get_result_code()),
                         reinterpret_cast<std::intptr_t>(&result));
}

}  // namespace tarnwick
