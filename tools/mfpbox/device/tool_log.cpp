/*
 * Attaches one output stream to the library's shared log for as long as a ToolLog lives, and sets
 * the level from the options. The constructor appends the stream and the destructor removes it;
 * out_ stays null when there is nothing to remove.
 */
#include "device/tool_log.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/exit_code.h"
#include "tarnwick/log.h"

namespace mfpbox {

using tarnwick::Log;
using tarnwick::LogManager;

ToolLog::ToolLog(const GlobalOptions& options) {
    if (!options.log_file.empty()) {
        file_.open(options.log_file, std::ios::app);
        if (!file_) {
            throw CommandError(EXIT_CANT_CREATE, "cannot open the log file " + options.log_file +
                                                     ": " + std::strerror(errno) +
                                                     "; give a writable --log FILE");
        }
        out_ = &file_;
    } else if (options.verbose > 0 && !options.quiet) {
        out_ = &std::cerr;
    }
    Log& log = LogManager::log();
    if (options.verbose >= 2) {
        log.set_level(Log::FINE);
    } else if (options.verbose == 1) {
        log.set_level(Log::INFO);
    } else {
        log.set_level(Log::WARN);
    }
    if (out_ != nullptr) log.append_output(out_);
}

ToolLog::~ToolLog() {
    // The body runs before file_ is destroyed, so the shared log lets go of the stream while it
    // still exists.
    if (out_ != nullptr) LogManager::log().remove_output(out_);
}

}  // namespace mfpbox
