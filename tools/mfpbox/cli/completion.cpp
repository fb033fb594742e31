#include "cli/completion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

namespace mfpbox {

namespace {

// The option of that name on cmd or a command above it (global options
// follow the subcommand too).
const CLI::Option* option_named(const CLI::App* cmd, const std::string& name) {
    for (; cmd != nullptr; cmd = cmd->get_parent()) {
        if (const CLI::Option* option = cmd->get_option_no_throw(name)) return option;
    }
    return nullptr;
}

const CLI::App* subcommand_named(const CLI::App* cmd, const std::string& name) {
    for (const CLI::App* sub : cmd->get_subcommands({})) {
        if (sub->get_name() == name) return sub;
    }
    return nullptr;
}

// Positional names that stand for a box.
bool names_a_box(const std::string& name) {
    return name == "BOX" || name == "SRC" || name == "DST" || name == "BOX... DIR";
}

// The positional the next word fills, given how many were typed.
const CLI::Option* positional_at(const CLI::App& cmd, std::size_t typed) {
    for (const CLI::Option* option :
         cmd.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        const int most = option->get_expected_max();
        if (most > 1 || typed < static_cast<std::size_t>(std::max(most, 1))) return option;
        typed -= static_cast<std::size_t>(most);
    }
    return nullptr;
}

// The device's boxes, asked of the device by this program itself (so that
// profiles, trust and passwords follow every rule of a command), within a
// second: completion must not hang the shell on a device that is away.
void print_device_boxes(const std::vector<std::string>& device_args) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        dup2(pipe_fds[1], STDOUT_FILENO);
        std::vector<std::string> args = {"mfpbox"};
        args.insert(args.end(), device_args.begin(), device_args.end());
        for (const char* a : {"--timeout", "1", "--json", "boxes"}) args.emplace_back(a);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd fd{pipe_fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    const nlohmann::json listed = nlohmann::json::parse(out, nullptr, false);
    if (listed.is_discarded() || !listed.contains("boxes")) return;
    for (const nlohmann::json& box : listed["boxes"]) {
        if (box.contains("box") && box["box"].is_string()) {
            std::cout << box["box"].get<std::string>() << '\n';
        }
    }
}

}  // namespace

int print_completion_words(const CLI::App& app, const std::vector<std::string>& words) {
    const CLI::App* at = &app;
    bool value_next = false;
    std::size_t positionals = 0;
    // The words that name the device, handed on when the device is asked.
    std::vector<std::string> device_args;
    const std::string* last_option = nullptr;
    for (const std::string& word : words) {
        if (value_next) {
            value_next = false;
            if (*last_option == "-d" || *last_option == "--device") {
                device_args = {"-d", word};
            }
        } else if (word == "--emulator") {
            device_args = {word};
        } else if (word.size() > 1 && word[0] == '-') {
            const CLI::Option* option = option_named(at, word);
            value_next = option != nullptr && option->get_expected_min() > 0 &&
                         word.find('=') == std::string::npos;
            last_option = &word;
        } else if (const CLI::App* sub = subcommand_named(at, word)) {
            at = sub;
            positionals = 0;
        } else {
            ++positionals;
        }
    }
    if (value_next) return 1;
    const CLI::Option* next =
        at->get_subcommands({}).empty() ? positional_at(*at, positionals) : nullptr;
    const char* env_device = std::getenv("MFPBOX_DEVICE");
    if (next != nullptr && names_a_box(next->get_name()) &&
        (!device_args.empty() || (env_device != nullptr && *env_device != '\0'))) {
        print_device_boxes(device_args);
    }
    for (const CLI::App* sub : at->get_subcommands({})) std::cout << sub->get_name() << '\n';
    for (const CLI::App* cmd = at; cmd != nullptr; cmd = cmd->get_parent()) {
        for (const CLI::Option* option : cmd->get_options()) {
            for (const std::string& name : option->get_lnames()) std::cout << "--" << name << '\n';
            for (const std::string& name : option->get_snames()) std::cout << '-' << name << '\n';
        }
    }
    return 0;
}

}  // namespace mfpbox
