/*
 * Starts the configured command with the stored path appended, waits for it and turns anything but
 * exit status 0 into a reason. SpawnSetup prepares the child's signals and standard input, and run
 * builds the argument vector around it.
 */
#include "sync/exec_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace mfpbox::sync {

namespace {

// The spawn attributes, released on every way out.
struct SpawnSetup {
    posix_spawnattr_t attr{};
    posix_spawn_file_actions_t actions{};
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
        sigset_t none;
        sigemptyset(&none);
        // A child inherits the blocked signals of the thread that starts it; the empty mask undoes
        // that.
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // Ignored signals stay ignored across exec, so these are put back to their defaults
        // explicitly.
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

// Call it only when enabled(): with an empty command the path itself would become the program.
bool ExecRunner::run(const std::string& path, std::string& reason) const {
    std::vector<std::string> args = command_;
    args.push_back(path);
    std::vector<char*> argv;
    // The pointers lead into args, which must not change or go away before the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    pid_t pid = -1;
    // The error is the return value, not errno.
    const int err = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
    if (err != 0) {
        reason = "--exec " + command_[0] + " could not be started: " + std::strerror(err);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled in this process may interrupt the wait; the child is still running
        // then.
        if (errno != EINTR) {
            reason = "--exec " + command_[0] + ": " + std::strerror(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    reason =
        WIFEXITED(status)
            ? "--exec " + command_[0] + " exited with " + std::to_string(WEXITSTATUS(status))
            : "--exec " + command_[0] + " was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
}

}  // namespace mfpbox::sync
