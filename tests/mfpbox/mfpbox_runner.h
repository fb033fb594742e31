#pragma once

// Runs the mfpbox program as a child process, through pipes or on a
// pseudo-terminal, and collects what it wrote and how it ended. Every wait
// is bounded: a child still running at the deadline is killed and the run
// reports it as timed out.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace mfpbox::testing {

struct RunResult {
    int exit_code = -1;  // -1 when killed by a signal or timed out
    int signal = 0;      // the signal that ended it, 0 for a normal exit
    bool timed_out = false;
    std::string out;  // standard output (on a terminal: everything it wrote)
    std::string err;  // standard error (empty on a terminal)
    // On a terminal: its settings as the program left them.
    std::optional<termios> terminal_at_end;
};

struct RunOptions {
    std::vector<std::string> args;             // after the program name
    std::map<std::string, std::string> env;    // added to a clean environment
    std::string stdin_text;                    // written to standard input, then closed
    std::chrono::milliseconds timeout{60000};  // for the whole run
    unsigned short columns = 100;              // of the terminal, on one
};

// The environment every run starts from: PATH, HOME, the sanitizer options;
// no MFPBOX_* or proxy variables of the calling environment.
std::map<std::string, std::string> base_environment();

// Through pipes: standard input, output and error are pipes, none a terminal.
RunResult run_piped(const RunOptions& options);

// A child started through pipes that the test steers while it runs.
class PipedChild {
  public:
    explicit PipedChild(const RunOptions& options);
    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    pid_t pid() const { return child_.pid(); }
    // Reads the output until the child ends (or the deadline) and reaps it.
    RunResult finish(std::chrono::milliseconds timeout);

  private:
    tarnwick::testing::ChildProcess child_;
};

// A child on a pseudo-terminal that the test steers while it runs.
class TerminalChild {
  public:
    explicit TerminalChild(const RunOptions& options);

    pid_t pid() const { return child_.pid(); }
    // Reads until the output so far holds text; false when it did not come in time.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout);
    void type(const std::string& text) { child_.write_input(text); }
    void send_signal(int sig) { child_.send_signal(sig); }
    // Waits for the end (killing the child at the deadline) and reports it.
    RunResult finish(std::chrono::milliseconds timeout);

  private:
    tarnwick::testing::ChildProcess child_;
};

// On a pseudo-terminal (its controlling terminal, standard input, output and
// error). Each time the output so far ends with a key of `answers`, its
// value is typed once.
RunResult run_on_terminal(const RunOptions& options,
                          const std::vector<std::pair<std::string, std::string>>& answers = {});

}  // namespace mfpbox::testing
