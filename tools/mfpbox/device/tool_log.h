#pragma once

// The library's log as the global options ask for it: -v (INFO), -vv
// (FINE) or WARN, written to --log FILE (appended), or to standard error
// with -v; nothing with -q. Every front end (a command, sync, watch, serve)
// holds one for as long as it talks to the device.

#include <fstream>
#include <ostream>

#include "device/options.h"

namespace mfpbox {

class ToolLog {
  public:
    // Throws CommandError when --log FILE cannot be opened.
    explicit ToolLog(const GlobalOptions& options);
    ~ToolLog();
    ToolLog(const ToolLog&) = delete;
    ToolLog& operator=(const ToolLog&) = delete;

  private:
    std::ofstream file_;
    std::ostream* out_ = nullptr;
};

}  // namespace mfpbox
