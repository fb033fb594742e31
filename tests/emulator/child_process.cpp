/*
 * Runs a program with stdout and stderr on pipes and bounds the waits by a deadline. read_line()
 * and wait() both loop over pump(), which polls the two pipes and the process together, so output
 * that arrives during one call is kept for the other. A descriptor of -1 marks a source that is
 * finished, and a set status_ means the child has been reaped and its pid must no longer be used.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace mfpemu_test {

namespace {

using Clock = std::chrono::steady_clock;

// Appends what one read gives; false at end of file or error.
bool read_some(int fd, std::string& into) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is not the end of the stream; returning false would make pump() close
    // the pipe.
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at 0 because poll() takes a negative timeout as no limit.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the original pipe ends out of started programs, where a spare write end
    // would hold back end of file. The dup2 copies on 1 and 2 stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (rc != 0) {
        close_fd(out_fd_);
        close_fd(err_fd_);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    // No destructor runs after a throwing constructor, so the child is killed and reaped here.
    if (pid_fd_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        close_fd(out_fd_);
        close_fd(err_fd_);
        throw std::runtime_error("pidfd_open failed");
    }
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    close_fd(out_fd_);
    close_fd(err_fd_);
    close_fd(pid_fd_);
}

bool ChildProcess::pump(std::chrono::milliseconds timeout) {
    // poll() skips entries with a negative descriptor, so closed sources can stay in the array.
    pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {pid_fd_, POLLIN, 0}};
    int ready = ::poll(fds, 3, static_cast<int>(timeout.count()));
    if (ready <= 0) return false;
    if (fds[0].revents && !read_some(out_fd_, out_)) close_fd(out_fd_);
    if (fds[1].revents && !read_some(err_fd_, err_)) close_fd(err_fd_);
    if (fds[2].revents && !status_) {
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        // A child ended by SIGKILL, signal 9, gives 137.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        close_fd(pid_fd_);
    }
    return true;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        auto end = out_.find('\n');
        if (end != std::string::npos) {
            std::string line = out_.substr(0, end);
            out_.erase(0, end + 1);
            return line;
        }
        // An unfinished last line stays in out_.
        if (out_fd_ < 0) return std::nullopt;
        if (!pump(std::chrono::milliseconds(remaining_ms(deadline)))) return std::nullopt;
    }
}

void ChildProcess::send_signal(int sig) {
    if (!status_) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The exit alone is not enough: output may still be in the pipes.
    while (!status_ || out_fd_ >= 0 || err_fd_ >= 0) {
        if (!pump(std::chrono::milliseconds(remaining_ms(deadline)))) break;
    }
    return status_;
}

ProgramRun run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ChildProcess child(argv);
    ProgramRun run;
    // After a timeout the status is empty, and the destructor kills the child on return.
    run.status = child.wait(timeout);
    run.out = child.out();
    run.err = child.err();
    return run;
}

}  // namespace mfpemu_test
