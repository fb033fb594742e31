#pragma once

// --exec CMD ARG...: runs a program after each stored document, with the
// stored file's path as its last argument. Started with posix_spawn from an
// argument vector, never through a shell, so no byte of a document's name
// can become a command; standard input is /dev/null, output and error are
// mfpbox's own, the signal mask and dispositions are the defaults.

#include <string>
#include <vector>

namespace mfpbox::sync {

class ExecRunner {
  public:
    // Empty: nothing runs.
    explicit ExecRunner(std::vector<std::string> command) : command_(std::move(command)) {}

    bool enabled() const { return !command_.empty(); }
    // Runs the command for `path` and waits for it. True when it exited 0;
    // otherwise false with what happened in `reason`.
    bool run(const std::string& path, std::string& reason) const;

  private:
    std::vector<std::string> command_;
};

}  // namespace mfpbox::sync
