#pragma once

#include <exception>
#include <utility>

namespace tarnwick {

// Runs the work of a libcurl callback. Nothing may unwind through libcurl's
// C frames: what the work throws is kept in `escaped` and the callback
// returns `abort`, which ends the transfer; the owner throws it again once
// curl_easy_perform has returned.
template <typename Result, typename Work>
Result guard_curl_callback(std::exception_ptr& escaped, Result abort, Work&& work) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        escaped = std::current_exception();
        return abort;
    }
}

}  // namespace tarnwick
