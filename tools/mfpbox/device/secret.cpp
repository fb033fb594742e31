#include "device/secret.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "base/exit_code.h"
#include "term/interrupt.h"

namespace mfpbox {

namespace {

void strip_line_end(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

std::string read_file_line(const SecretSource& source) {
    std::ifstream in(source.file);
    if (!in) {
        throw CommandError(EXIT_USAGE, "cannot read the " + source.what + " file " + source.file +
                                           ": " + std::strerror(errno) +
                                           "; give a readable file holding the " + source.what);
    }
    std::string line;
    std::getline(in, line);
    strip_line_end(line);
    return line;
}

std::string describe(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& word : argv) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Runs the command with its standard output on a pipe (standard input and
// error stay the user's: it may ask on the terminal itself) and takes the
// first line it prints.
std::string read_command_line(const SecretSource& source) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw CommandError(EXIT_SOFTWARE,
                           std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : source.command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    const std::string named = "the " + source.what + " command (" + describe(source.command) + ")";
    if (err != 0) {
        close(out[0]);
        throw CommandError(EXIT_USAGE, "cannot run " + named + ": " + std::strerror(err) +
                                           "; mend password_command in the profile");
    }
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() > 65536) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string line = text.substr(0, text.find('\n'));
    wipe(text);
    explicit_bzero(buffer, sizeof buffer);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        wipe(line);
        throw CommandError(EXIT_USAGE, named +
                                           " failed; run it alone to see why, or mend "
                                           "password_command in the profile");
    }
    strip_line_end(line);
    return line;
}

std::string read_stdin_line(const SecretSource& source) {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) {
        throw CommandError(EXIT_USAGE, "no " + source.what +
                                           " on standard input; pipe it in, e.g. "
                                           "`mfpbox ... --password-stdin < FILE`");
    }
    strip_line_end(line);
    return line;
}

// Closes the terminal and puts its settings back, however the prompt ends.
class TerminalPrompt {
  public:
    TerminalPrompt() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~TerminalPrompt() {
        if (echo_off_) {
            tcsetattr(fd_, TCSANOW, &saved_);
            Interrupt::clear_terminal();
        }
        if (fd_ >= 0) close(fd_);
    }
    TerminalPrompt(const TerminalPrompt&) = delete;
    TerminalPrompt& operator=(const TerminalPrompt&) = delete;

    bool is_open() const { return fd_ >= 0; }

    std::string ask(const std::string& text) {
        // Echo goes off before the prompt shows, so an answer typed at once is not echoed.
        if (tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            Interrupt::save_terminal(fd_, saved_);
            echo_off_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
            if (!echo_off_) Interrupt::clear_terminal();
        }
        write_all(text);
        std::string line;
        char c = 0;
        while (read(fd_, &c, 1) == 1 && c != '\n') line.push_back(c);
        strip_line_end(line);
        return line;
    }

  private:
    void write_all(const std::string& text) {
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = write(fd_, p, left);
            if (n <= 0) return;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    int fd_;
    bool echo_off_ = false;
    termios saved_{};
};

}  // namespace

bool has_terminal() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void wipe(std::string& secret) {
    explicit_bzero(secret.data(), secret.capacity());
    secret.clear();
}

void wipe(std::optional<std::string>& secret) {
    if (secret) wipe(*secret);
    secret.reset();
}

void keep_secrets_out_of_core_dumps() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

std::optional<std::string> read_secret(const SecretSource& source) {
    keep_secrets_out_of_core_dumps();
    if (!source.file.empty()) return read_file_line(source);
    if (source.from_stdin) return read_stdin_line(source);
    if (!source.env.empty()) {
        if (const char* value = std::getenv(source.env.c_str()); value != nullptr && *value) {
            return std::string(value);
        }
    }
    if (!source.command.empty()) return read_command_line(source);
    if (!source.value.empty()) return source.value;
    if (!source.prompt) return std::nullopt;
    TerminalPrompt terminal;
    if (!terminal.is_open()) {
        throw CommandError(EXIT_USAGE, "a " + source.what +
                                           " is needed and there is no terminal to ask on; "
                                           "give it with " +
                                           source.how);
    }
    return terminal.ask(source.prompt_text);
}

}  // namespace mfpbox
