#pragma once

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace tarnwick {

// "LEVEL|message" for every line captured, e.g. "INFO |RequestQueue::cancel(id[2])".
inline std::vector<std::string> leveled(const testing::LogCapture& log) {
    std::vector<std::string> out;
    const auto lines = log.raw_lines();
    const auto messages = log.messages();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.push_back(lines[i].substr(1, 5) + "|" + messages[i]);
    }
    return out;
}

}  // namespace tarnwick
