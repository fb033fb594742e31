#pragma once

// A program run as a child process, its stdout and stderr read through pipes,
// every wait bounded. The destructor kills and reaps a child still running.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mfpemu_test {

class ChildProcess {
  public:
    // Starts argv[0] (a path) with the arguments; stdin is /dev/null. Throws
    // std::runtime_error when it cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of stdout without its line feed; nullopt when stdout ended
    // or no line came within `timeout`.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    void send_signal(int sig);
    // Waits for the child to end, collecting its output: its exit status, or
    // 128 + the signal that ended it; nullopt when it still runs after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // Everything read so far (stdout after the lines read_line returned).
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

  private:
    // Reads what is ready on the pipes within `timeout`; false when none of
    // stdout, stderr and the process end came in time.
    bool pump(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int pid_fd_ = -1;  // readable once the child has ended
    std::optional<int> status_;
    std::string out_;
    std::string err_;
};

// Runs the program to its end (at most `timeout`); the exit status, or nullopt
// when it had to be killed.
struct ProgramRun {
    std::optional<int> status;
    std::string out;
    std::string err;
};
ProgramRun run_program(const std::vector<std::string>& argv,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace mfpemu_test
