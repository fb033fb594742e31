#pragma once

// A program run as a child process for a test: standard output and error
// read through pipes (or everything through a pseudo-terminal), standard
// input fed from a text, the end seen through a pidfd, every wait bounded.
// The destructor kills and reaps a child still running.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct ChildOptions {
    std::vector<std::string> argv;  // argv[0]: a path, or a name looked up in PATH
    // The whole environment; none: the test process's own.
    std::optional<std::map<std::string, std::string>> env;
    std::string stdin_text;    // written to standard input, which is then closed
    bool terminal = false;     // standard input, output and error on a new pseudo-terminal
    bool new_session = false;  // through pipes: no controlling terminal to prompt on
    // Standard output and error appended to this file instead of pipes.
    std::string output_file;
    unsigned short columns = 100;  // of the pseudo-terminal
};

class ChildProcess {
  public:
    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const ChildOptions& options);
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of standard output without its line feed; nullopt when
    // it ended or no line came within `timeout`.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    // Reads until `done` holds for what was read (called after every read),
    // the output ends or the deadline; whether `done` held.
    bool read_until(const std::function<bool(const ChildProcess&)>& done,
                    std::chrono::milliseconds timeout);
    // Types text on the terminal.
    void write_input(const std::string& text);
    void send_signal(int sig);

    // Waits for the child to end and its output to close: the exit status, or
    // 128 + the signal that ended it; nullopt when it still runs at the
    // deadline. `on_output` runs after every read.
    std::optional<int> wait(std::chrono::milliseconds timeout,
                            const std::function<void(ChildProcess&)>& on_output = {});
    // Waits, and kills the child when it is still running at the deadline.
    std::optional<int> wait_or_kill(std::chrono::milliseconds timeout);
    // After the end: the signal that ended it, 0 for a normal exit.
    int end_signal() const { return signal_; }
    // On a terminal, once its output ended: the terminal's settings as the
    // child left them (echo on or off); nullopt before, or through pipes.
    const std::optional<termios>& terminal_at_end() const { return terminal_at_end_; }

    // Waits (bounded) until the file's text satisfies `done` while the child
    // runs: false when the child ended first or the deadline passed.
    bool wait_for_file(const std::string& path, const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds timeout) const;

    // Everything read so far (standard output after the lines read_line
    // returned; on a terminal everything, and err stays empty).
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

  private:
    // Reads what is ready within `timeout`; false when nothing came in time.
    bool pump(std::chrono::milliseconds timeout);
    void reap();

    pid_t pid_ = -1;
    int in_fd_ = -1;  // the terminal's master side, or the stdin pipe while open
    int out_fd_ = -1;
    int err_fd_ = -1;
    int pid_fd_ = -1;  // readable once the child has ended
    bool on_terminal_ = false;
    std::optional<termios> terminal_at_end_;
    std::optional<int> status_;
    int signal_ = 0;
    std::string out_;
    std::string err_;
};

// Runs a program to its end (killed at the deadline: status nullopt).
struct ProgramRun {
    std::optional<int> status;
    std::string out;
    std::string err;
};
ProgramRun run_program(const ChildOptions& options,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
ProgramRun run_program(const std::vector<std::string>& argv,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Waits (bounded; woken by inotify on the file's directory, not by a timer)
// until the file's text satisfies `done`; whether it did.
bool wait_for_file(const std::string& path, const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds timeout);

}  // namespace tarnwick::testing
