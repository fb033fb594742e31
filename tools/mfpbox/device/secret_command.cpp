/*
 * Runs a command, captures what it prints through a pipe and returns the first line, all under one
 * deadline. RunningCommand owns the child process, the pipe and the exit descriptor;
 * run_secret_command reads the output to its end, then waits for the exit, and only then looks at
 * the status. Any throw on the way destroys RunningCommand, which kills a child that is still
 * running and reaps it. The text read is wiped once its first line is taken, and that line is
 * wiped too before an error is thrown.
 */
#include "device/secret_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/exit_code.h"
#include "device/secret.h"

namespace mfpbox {

namespace {

using Clock = std::chrono::steady_clock;

// The milliseconds left until the deadline, for poll.
int left_until(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A deadline already passed gives 0, so poll only looks and returns; a negative number would
    // make it wait for ever.
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60000));
}

// The running command: its pid, the read end of its standard output and a
// descriptor that is readable once it has ended. Killed and reaped however
// the reading ends.
class RunningCommand {
  public:
    // The command must hold at least one word, since argv[0] names the program; read_secret calls
    // here only with a command that is not empty.
    explicit RunningCommand(const std::vector<std::string>& command) {
        int out[2];
        // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on
        // standard output does not carry the flag and stays open there.
        if (pipe2(out, O_CLOEXEC) != 0) {
            throw CommandError(EXIT_SOFTWARE,
                               std::string("cannot make a pipe: ") + std::strerror(errno));
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        // posix_spawnp wants char* but does not write to the words; the pointers stay good because
        // command outlives the call.
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        // The error comes back as the return value, not in errno, so it is kept for spawn_error.
        spawn_error_ = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's writing end must go, or the pipe would never report its end to read_output.
        close(out[1]);
        out_ = out[0];
        // Marks that there is no child, so the destructor neither kills nor waits.
        if (spawn_error_ != 0) pid_ = -1;
        // Without pidfds (an old kernel) its end is waited for without a bound
        // once its output has ended.
        if (pid_ > 0) exited_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    }
    ~RunningCommand() {
        // A reaped pid may already belong to another process, so the kill is only for a child not
        // yet waited for. The reap after it leaves no zombie.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            reap();
        }
        if (exited_ >= 0) close(exited_);
        close(out_);
        explicit_bzero(buffer_, sizeof buffer_);
    }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

    int spawn_error() const { return spawn_error_; }

    // Reads its output to the end (at most 64 KiB); false when the deadline came first.
    bool read_output(std::string& text, Clock::time_point deadline) {
        // Reads past the first line, so a command that prints more is not cut off by a closed
        // pipe. The end comes when the last writer closes: a background process that keeps the
        // command's standard output open holds this up until the deadline.
        for (;;) {
            pollfd fd{out_, POLLIN, 0};
            const int n = poll(&fd, 1, left_until(deadline));
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return false;
            const ssize_t got = read(out_, buffer_, sizeof buffer_);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || text.size() > 65536) return true;
            text.append(buffer_, static_cast<std::size_t>(got));
        }
    }

    // Waits for its end; false when the deadline came first.
    bool wait_exit(Clock::time_point deadline) {
        // The exit descriptor turns readable when the child ends, so the waitpid in reap then
        // returns at once.
        while (exited_ >= 0) {
            pollfd fd{exited_, POLLIN, 0};
            const int n = poll(&fd, 1, left_until(deadline));
            if (n > 0) break;
            if (n == 0) return false;
            if (errno != EINTR) break;
        }
        reap();
        return true;
    }
    // Means something only after wait_exit returned true: status_ starts at 0, which would read as
    // success. A child ended by a signal counts as failed.
    bool succeeded() const { return WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

  private:
    void reap() {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }

    pid_t pid_ = -1;
    int spawn_error_ = 0;
    int out_ = -1;
    int exited_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    char buffer_[512] = {};
};

// For messages only: words are joined by blanks without quoting, so {"get", "a b"} shows as "get a
// b".
std::string describe(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& word : argv) text += (text.empty() ? "" : " ") + word;
    return text;
}

}  // namespace

std::string run_secret_command(const std::vector<std::string>& command, const std::string& what,
                               std::chrono::milliseconds limit) {
    const std::string named = "the " + what + " command (" + describe(command) + ")";
    RunningCommand running(command);
    if (running.spawn_error() != 0) {
        throw CommandError(EXIT_USAGE, "cannot run " + named + ": " +
                                           std::strerror(running.spawn_error()) +
                                           "; mend password_command in the profile");
    }
    // One deadline covers both output and exit: if reading takes 20 of 30 seconds, 10 are left for
    // the end.
    const Clock::time_point deadline = Clock::now() + limit;
    std::string text;
    const bool ended = running.read_output(text, deadline) && running.wait_exit(deadline);
    std::string line = text.substr(0, text.find('\n'));
    wipe(text);
    if (!ended) {
        wipe(line);
        const double seconds = static_cast<double>(limit.count()) / 1000.0;
        char shown[32];
        // %g drops needless zeros: 30000 ms shows as "30", 1500 ms as "1.5".
        std::snprintf(shown, sizeof shown, "%g", seconds);
        throw CommandError(EXIT_TEMPFAIL, named + " gave no " + what + " within " + shown +
                                              " s and was stopped; run it alone to see why "
                                              "(or raise password_command_timeout in the "
                                              "profile)");
    }
    if (!running.succeeded()) {
        wipe(line);
        throw CommandError(EXIT_USAGE, named +
                                           " failed; run it alone to see why, or mend "
                                           "password_command in the profile");
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

}  // namespace mfpbox
