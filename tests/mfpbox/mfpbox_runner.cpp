#include "mfpbox_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace mfpbox::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> argv_of(const RunOptions& options) {
    std::vector<std::string> argv{MFPBOX_PATH};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    return argv;
}

std::vector<std::string> envp_of(const RunOptions& options) {
    std::map<std::string, std::string> env = base_environment();
    for (const auto& [k, v] : options.env) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reaps the child, killing it first when it is past the deadline.
void reap(pid_t pid, Clock::time_point deadline, RunResult& result) {
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return;
        if (Clock::now() >= deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        // The child has closed its output already; this wait is for its exit.
        poll(nullptr, 0, 5);
    }
    if (WIFEXITED(status)) {
        result.exit_code = result.timed_out ? -1 : WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

void make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

}  // namespace

std::map<std::string, std::string> base_environment() {
    std::map<std::string, std::string> env;
    for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS",
                             "LSAN_OPTIONS", "TERM"}) {
        if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
}

PipedChild::PipedChild(const RunOptions& options) {
    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // A new session: the child has no controlling terminal to prompt on.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<std::string> argv = argv_of(options);
    std::vector<std::string> envp = envp_of(options);
    const int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, &attr, pointers(argv).data(),
                               pointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(rc));
    }
    // Small texts fit the pipe's buffer; the write never blocks.
    if (!options.stdin_text.empty()) {
        ssize_t ignored = write(in[1], options.stdin_text.data(), options.stdin_text.size());
        (void)ignored;
    }
    close(in[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
}

PipedChild::~PipedChild() {
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

RunResult PipedChild::finish(std::chrono::milliseconds timeout) {
    RunResult result;
    const auto deadline = Clock::now() + timeout;
    bool out_open = true, err_open = true;
    char buffer[4096];
    while ((out_open || err_open) && Clock::now() < deadline) {
        pollfd fds[2] = {{out_open ? out_fd_ : -1, POLLIN, 0},
                         {err_open ? err_fd_ : -1, POLLIN, 0}};
        if (poll(fds, 2, remaining_ms(deadline)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? out_open : err_open) = false;
            }
        }
    }
    reap(pid_, deadline, result);
    reaped_ = true;
    return result;
}

RunResult run_piped(const RunOptions& options) {
    PipedChild child(options);
    return child.finish(options.timeout);
}

RunResult run_on_terminal(const RunOptions& options,
                          const std::vector<std::pair<std::string, std::string>>& answers) {
    std::vector<std::string> argv = argv_of(options);
    std::vector<std::string> envp = envp_of(options);
    std::vector<char*> argv_p = pointers(argv);
    std::vector<char*> envp_p = pointers(envp);
    int master = -1;
    winsize size{24, 100, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        execve(argv_p[0], argv_p.data(), envp_p.data());
        _exit(127);
    }
    RunResult result;
    const auto deadline = Clock::now() + options.timeout;
    std::vector<bool> answered(answers.size(), false);
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, remaining_ms(deadline)) <= 0) continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO: the child closed the terminal
        result.out.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const std::string& key = answers[i].first;
            if (!answered[i] && result.out.size() >= key.size() &&
                result.out.compare(result.out.size() - key.size(), key.size(), key) == 0) {
                answered[i] = true;
                const std::string& text = answers[i].second;
                ssize_t ignored = write(master, text.data(), text.size());
                (void)ignored;
            }
        }
    }
    reap(pid, deadline, result);
    close(master);
    return result;
}

}  // namespace mfpbox::testing
