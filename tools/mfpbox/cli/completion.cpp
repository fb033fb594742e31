#include "cli/completion.h"

#include <iostream>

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

}  // namespace

int print_completion_words(const CLI::App& app, const std::vector<std::string>& words) {
    const CLI::App* at = &app;
    bool value_next = false;
    for (const std::string& word : words) {
        if (value_next) {
            value_next = false;
        } else if (word.size() > 1 && word[0] == '-') {
            const CLI::Option* option = option_named(at, word);
            value_next = option != nullptr && option->get_expected_min() > 0 &&
                         word.find('=') == std::string::npos;
        } else if (const CLI::App* sub = subcommand_named(at, word)) {
            at = sub;
        }
    }
    if (value_next) return 1;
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
