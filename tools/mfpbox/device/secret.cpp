/*
 * Fetches one password from the first source that is set and gives it back as a plain string that
 * the caller must wipe. read_secret turns core dumps off, then tries file, standard input,
 * environment, command, given value and prompt in turn. The file, standard input and prompt
 * readers cut the answer to one line and strip its line end. TerminalPrompt ties the terminal's
 * echo setting to an object's lifetime, so that a throw cannot leave echo off.
 */
#include "device/secret.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "base/exit_code.h"
#include "device/guarded_file.h"
#include "device/secret_command.h"
#include "term/interrupt.h"

namespace mfpbox {

namespace {

// Takes "abc\r\n" to "abc"; blanks stay, since they may belong to the password.
void strip_line_end(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

// The first line of the file, read from one descriptor that is refused
// first when someone else may change the file.
std::string read_file_line(const SecretSource& source) {
    // Opened once and then checked through the descriptor, so the file that is checked is the file
    // that is read, even if the path is replaced in between.
    const int fd = open(source.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw CommandError(EXIT_USAGE, "cannot read the " + source.what + " file " + source.file +
                                           ": " + std::strerror(errno) +
                                           "; give a readable file holding the " + source.what);
    }
    std::string text;
    char buffer[512];
    try {
        check_guarded_file(fd, source.file, "the " + source.what + " file");
        // Reading stops at the first newline or once more than 64 KiB have come without one, so a
        // wrong path such as an endless device cannot fill memory.
        for (ssize_t n; text.find('\n') == std::string::npos && text.size() <= 65536 &&
                        (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
    explicit_bzero(buffer, sizeof buffer);
    // With no newline, find gives npos and substr takes the whole text.
    std::string line = text.substr(0, text.find('\n'));
    wipe(text);
    strip_line_end(line);
    return line;
}

std::string read_stdin_line(const SecretSource& source) {
    std::string line;
    // A last line without a newline still counts, and an empty first line is taken as an empty
    // secret; only input that ends before any character is refused.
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
            // ECHONL still shows the Enter key's newline, so later output starts on a line of its
            // own.
            quiet.c_lflag |= ECHONL;
            // Interrupt gets the old settings before echo goes off and is told to forget them if
            // the change fails, so echo is not off without Interrupt holding them.
            Interrupt::save_terminal(fd_, saved_);
            echo_off_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
            if (!echo_off_) Interrupt::clear_terminal();
        }
        write_all(text);
        std::string line;
        // Read a byte at a time so that nothing after the newline is consumed. End of input or a
        // read error ends the answer with what was typed so far.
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
    // Clears the whole capacity, not just the size: characters dropped by pop_back lie beyond the
    // size but are still in the buffer.
    explicit_bzero(secret.data(), secret.capacity());
    secret.clear();
}

void wipe(std::optional<std::string>& secret) {
    if (secret) wipe(*secret);
    secret.reset();
}

void keep_secrets_out_of_core_dumps() {
    // Both steps count: a core piped to a handler program ignores the size limit, while the limit,
    // unlike the dumpable flag, carries over to a command started later.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

std::optional<std::string> read_secret(const SecretSource& source) {
    keep_secrets_out_of_core_dumps();
    if (!source.file.empty()) return read_file_line(source);
    if (source.from_stdin) return read_stdin_line(source);
    if (!source.env.empty()) {
        // A variable that is set but empty counts as not set, and the next source is tried.
        if (const char* value = std::getenv(source.env.c_str()); value != nullptr && *value) {
            return std::string(value);
        }
    }
    if (!source.command.empty()) {
        return run_secret_command(source.command, source.what, source.command_timeout);
    }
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
