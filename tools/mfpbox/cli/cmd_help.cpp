// mfpbox help [COMMAND...]: the help of the program or of one command, as
// git help and gh help show it.

#include <iostream>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "cli/commands.h"

namespace mfpbox {

namespace {

struct HelpCommand : Command {
    std::vector<std::string> words;
    const CLI::App* root = nullptr;

    void add_options(CLI::App& cmd) override {
        root = cmd.get_parent();
        cmd.add_option("COMMAND", words, "The command, such as sync or box create");
    }

    void run(Context& ctx) override {
        (void)ctx;
        const CLI::App* app = root;
        std::string path;  // the words so far, each followed by a space
        for (const std::string& word : words) {
            const CLI::App* sub = find(*app, word);
            if (sub == nullptr) {
                throw CommandError(EXIT_USAGE, "unknown command \"" + path + word +
                                                   "\"; give one of " + names(*app) +
                                                   " (see mfpbox " + path + "--help)");
            }
            app = sub;
            path += word + " ";
        }
        // The formatter itself: App::help shows the chosen subcommand's
        // help, which here is always help's own.
        std::string usage = "mfpbox " + path;
        usage.pop_back();
        std::cout << app->get_formatter()->make_help(app, usage, CLI::AppFormatMode::Normal);
    }

    static const CLI::App* find(const CLI::App& app, const std::string& name) {
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == name) return sub;
        }
        return nullptr;
    }

    static std::string names(const CLI::App& app) {
        std::string listed;
        for (const CLI::App* sub : app.get_subcommands({})) {
            listed += (listed.empty() ? "" : ", ") + sub->get_name();
        }
        return listed;
    }
};

}  // namespace

const CommandTable& help_commands() {
    static const CommandTable table = {
        {"", "help", "Show the help of mfpbox or of a command (mfpbox help sync)",
         make_command<HelpCommand>},
    };
    return table;
}

}  // namespace mfpbox
