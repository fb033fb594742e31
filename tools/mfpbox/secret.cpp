#include "secret.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "exit_code.h"
#include "interrupt.h"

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

std::optional<std::string> read_secret(const SecretSource& source) {
    if (!source.file.empty()) return read_file_line(source);
    if (source.from_stdin) return read_stdin_line(source);
    if (!source.env.empty()) {
        if (const char* value = std::getenv(source.env.c_str()); value != nullptr && *value) {
            return std::string(value);
        }
    }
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
