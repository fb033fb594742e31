/*
 * Starts a program with its standard streams on a pseudo-terminal, on pipes or on a file, then
 * collects its output and exit status under deadlines. The constructor spawns the child and opens
 * a pidfd. After that, the calls that wait for output or exit go through pump(), which polls
 * output, errors and pidfd together, fills out_ and err_, and reaps the child. A descriptor of -1
 * means closed, and an empty status_ means not yet reaped; the loops end on these two signs. File
 * waits use inotify instead and do not read the child's output.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tarnwick::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down, so 2.7 ms left gives 2. A deadline already passed gives 0 and not a negative
// number, which poll would take as "wait forever".
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Resets the caller's variable, so closing twice does nothing and poll skips the entry from then
// on.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Appends what one read gives; false at end of file or error (a terminal's
// master side reports EIO once the child has closed it).
bool read_some(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is not the end of the stream: nothing is appended, and the caller keeps
    // the descriptor and polls again.
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text: if 4 of 10 bytes go through, the next call
        // starts at offset 4. Errors other than an interruption end the loop without being
        // reported.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The result points into the given strings, so they must outlive it and stay unchanged. The
// closing null is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// A file that cannot be opened reads as an empty string, so a condition tested on it must expect
// empty text before the file exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file checked on every change in its directory, and once more at the
// deadline; `also` (a pidfd, or -1) ends the wait when readable.
bool wait_for_file_or(const std::string& path, const std::function<bool(const std::string&)>& done,
                      std::chrono::milliseconds timeout, int also) {
    const auto deadline = Clock::now() + timeout;
    // The directory is watched because the file itself may not exist yet. "/tmp/a/b.log" gives
    // "/tmp/a/", and a bare "b.log" gives ".".
    const std::string dir = path.find('/') == std::string::npos
                                ? std::string(".")
                                : path.substr(0, path.rfind('/') + 1);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) throw std::runtime_error("inotify_init1 failed");
    ::inotify_add_watch(watch, dir.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    bool met = false;
    for (;;) {
        // The watch is already in place when the file is first read, so a change between this
        // check and the poll below is queued and wakes it.
        if (done(read_file(path))) {
            met = true;
            break;
        }
        if (Clock::now() >= deadline) break;
        pollfd fds[2] = {{watch, POLLIN, 0}, {also, POLLIN, 0}};
        if (::poll(fds, also >= 0 ? 2 : 1, remaining_ms(deadline)) <= 0) continue;
        if (also >= 0 && fds[1].revents != 0) break;  // the child ended first
        char events[4096];
        // The events' contents do not matter, since the whole file is read again. They are drained
        // because a leftover event would make the next poll return at once.
        while (::read(watch, events, sizeof events) > 0) {
        }
    }
    ::close(watch);
    return met;
}

}  // namespace

namespace {

ChildOptions with_argv(const std::vector<std::string>& argv) {
    ChildOptions options;
    options.argv = argv;
    return options;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : ChildProcess(with_argv(argv)) {}

ChildProcess::ChildProcess(const ChildOptions& options) {
    if (options.argv.empty()) throw std::runtime_error("no program given");
    std::vector<std::string> argv = options.argv;
    std::vector<std::string> envp;
    // A given environment replaces the parent's entirely; nothing is merged in.
    if (options.env) {
        for (const auto& [name, value] : *options.env) envp.push_back(name + "=" + value);
    }
    // Taken only once both vectors are complete, as adding a string later could move the others
    // and leave these pointers dangling.
    std::vector<char*> argv_p = pointers(argv);
    std::vector<char*> envp_p = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    std::vector<int> child_ends;  // closed here once the child has them
    int in[2] = {-1, -1};
    std::string terminal_name;
    try {
        if (options.terminal) {
            int slave = -1;
            winsize size{24, options.columns, 0, 0};
            char name[256] = {};
            if (::openpty(&in_fd_, &slave, name, nullptr, &size) != 0) {
                throw std::runtime_error("openpty failed");
            }
            ::fcntl(in_fd_, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave, F_SETFD, FD_CLOEXEC);
            child_ends.push_back(slave);
            terminal_name = name;
            on_terminal_ = true;
            out_fd_ = in_fd_;
            // A new session whose first terminal opened becomes its
            // controlling terminal, as a login shell's would.
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
            // The slave is opened by name as descriptor 0 first, because the two lines below copy
            // it to output and errors.
            posix_spawn_file_actions_addopen(&actions, 0, terminal_name.c_str(), O_RDWR, 0);
            posix_spawn_file_actions_adddup2(&actions, 0, 1);
            posix_spawn_file_actions_adddup2(&actions, 0, 2);
        } else {
            // Close-on-exec keeps these descriptors out of the started program. The copies made by
            // dup2 do not carry the flag, so only descriptors 0 to 2 get through.
            if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
            child_ends.push_back(in[0]);
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            if (options.output_file.empty()) {
                int out[2], err[2];
                if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
                out_fd_ = out[0];
                child_ends.push_back(out[1]);
                if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
                err_fd_ = err[0];
                child_ends.push_back(err[1]);
                posix_spawn_file_actions_adddup2(&actions, out[1], 1);
                posix_spawn_file_actions_adddup2(&actions, err[1], 2);
            } else {
                // Output and errors share one appending descriptor, so they land in the file in
                // the order written and nothing is left here to read.
                posix_spawn_file_actions_addopen(&actions, 1, options.output_file.c_str(),
                                                 O_WRONLY | O_CREAT | O_APPEND, 0644);
                posix_spawn_file_actions_adddup2(&actions, 1, 2);
            }
            if (options.new_session) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        }
        // The error number is the return value, not errno. A program name without a slash is
        // searched for in PATH.
        const int rc = ::posix_spawnp(&pid_, argv_p[0], &actions, &attr, argv_p.data(),
                                      options.env ? envp_p.data() : environ);
        if (rc != 0) {
            throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so everything opened so far is
        // released here.
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        for (int& fd : child_ends) close_fd(fd);
        close_fd(in[1]);
        // On a terminal out_fd_ is the same number as in_fd_, which the next line closes.
        if (!on_terminal_) close_fd(out_fd_);
        close_fd(in_fd_);
        close_fd(err_fd_);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While the parent held a write end, reading the child's output would never reach end of file,
    // and wait() would run to its deadline.
    for (int& fd : child_ends) close_fd(fd);

    if (on_terminal_) {
        write_all(in_fd_, options.stdin_text);
    } else {
        // Small texts fit the pipe's buffer; the write never blocks.
        write_all(in[1], options.stdin_text);
        // Closing the pipe gives the child end of file after the text. The terminal stays open, as
        // its one descriptor also carries the output.
        close_fd(in[1]);
    }
    // A pidfd turns readable when the process ends, which lets one poll wait for both output and
    // exit.
    pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pid_fd_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = 128 + SIGKILL;
        throw std::runtime_error("pidfd_open failed");
    }
}

ChildProcess::~ChildProcess() {
    if (!status_ && pid_ > 0) {
        // A child still running is asked to stop first, so that it removes
        // what it made (serve's scratch folder in TMPDIR); killed only when
        // it does not end soon.
        ::kill(pid_, SIGTERM);
        pollfd ended{pid_fd_, POLLIN, 0};
        if (::poll(&ended, 1, 2000) <= 0) ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (on_terminal_) out_fd_ = -1;  // the same descriptor as in_fd_
    close_fd(in_fd_);
    close_fd(out_fd_);
    close_fd(err_fd_);
    close_fd(pid_fd_);
}

// Blocks until the child ends, so it is called only once the pidfd has reported the exit or
// SIGKILL has been sent.
void ChildProcess::reap() {
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention: an exit with 3 gives 3, while death by SIGKILL (9) gives
    // signal_ 9 and status_ 137.
    if (WIFSIGNALED(raw)) {
        signal_ = WTERMSIG(raw);
        status_ = 128 + signal_;
    } else {
        status_ = WEXITSTATUS(raw);
    }
    close_fd(pid_fd_);
}

// Does one poll and handles whatever is ready, reading at most 4096 bytes per stream; callers loop
// for the rest. False means the time ran out or poll failed.
bool ChildProcess::pump(std::chrono::milliseconds timeout) {
    pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {pid_fd_, POLLIN, 0}};
    if (::poll(fds, 3, static_cast<int>(timeout.count())) <= 0) return false;
    if (fds[0].revents != 0 && !read_some(out_fd_, out_)) {
        if (on_terminal_) {
            termios settings{};
            // Read before the close below, since the settings can only be asked for through an
            // open descriptor.
            if (::tcgetattr(in_fd_, &settings) == 0) terminal_at_end_ = settings;
            close_fd(in_fd_);
            out_fd_ = -1;
        } else {
            close_fd(out_fd_);
        }
    }
    if (fds[1].revents != 0 && !read_some(err_fd_, err_)) close_fd(err_fd_);
    if (fds[2].revents != 0 && !status_) reap();
    return true;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Looks in the text already collected before polling. With "ab\r\ncd" it returns "ab" and
        // keeps "cd" in out_ until its newline arrives.
        const auto end = out_.find('\n');
        if (end != std::string::npos) {
            std::string line = out_.substr(0, end);
            out_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (out_fd_ < 0) return std::nullopt;
        if (!pump(std::chrono::milliseconds(remaining_ms(deadline)))) return std::nullopt;
    }
}

bool ChildProcess::read_until(const std::function<bool(const ChildProcess&)>& done,
                              std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tested before any polling, so text already collected can satisfy it even
    // with a zero timeout.
    while (!done(*this)) {
        if (out_fd_ < 0 && err_fd_ < 0) return false;
        if (!pump(std::chrono::milliseconds(remaining_ms(deadline)))) return false;
    }
    return true;
}

void ChildProcess::write_input(const std::string& text) {
    if (on_terminal_ && in_fd_ >= 0) write_all(in_fd_, text);
}

void ChildProcess::send_signal(int sig) {
    // Once the child is reaped its process number may be reused, so no signal is sent after
    // status_ is set.
    if (!status_ && pid_ > 0) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout,
                                      const std::function<void(ChildProcess&)>& on_output) {
    const auto deadline = Clock::now() + timeout;
    // Exit alone is not enough: output may still sit in the pipes, so both must reach their end
    // too.
    while (!status_ || out_fd_ >= 0 || err_fd_ >= 0) {
        if (!pump(std::chrono::milliseconds(remaining_ms(deadline)))) break;
        if (on_output) on_output(*this);
    }
    // After a timeout this can still hold a status, when the child has ended but another process
    // keeps its output open.
    return status_;
}

std::optional<int> ChildProcess::wait_or_kill(std::chrono::milliseconds timeout) {
    const std::optional<int> status = wait(timeout);
    if (!status && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap();
        // An empty result tells the caller that the time ran out, although reap() has stored the
        // killed child's status in status_.
        return std::nullopt;
    }
    return status;
}

bool ChildProcess::wait_for_file(const std::string& path,
                                 const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds timeout) const {
    // The pidfd ends the wait early if the child exits. Output is not read meanwhile, so a child
    // that fills its pipe stalls until a later call pumps it.
    return !status_ && wait_for_file_or(path, done, timeout, pid_fd_);
}

ProgramRun run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    return run_program(with_argv(argv), timeout);
}

ProgramRun run_program(const ChildOptions& options, std::chrono::milliseconds timeout) {
    ChildProcess child(options);
    ProgramRun run;
    // If the time runs out, status is empty and the two texts below hold what was read until then.
    run.status = child.wait_or_kill(timeout);
    run.out = child.out();
    run.err = child.err();
    return run;
}

bool wait_for_file(const std::string& path, const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds timeout) {
    // With no process to watch, only the condition or the deadline ends this wait.
    return wait_for_file_or(path, done, timeout, -1);
}

}  // namespace tarnwick::testing
