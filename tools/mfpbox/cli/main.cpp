// mfpbox: the command-line client of the document-box service.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/global_options.h"
#include "cli/help_format.h"
#include "cli/profile.h"
#include "device/device_trust.h"
#include "device/options.h"
#include "device/stop_signal.h"
#include "tarnwick/version.h"
#include "term/interrupt.h"
#include "term/terminal_text.h"

namespace mfpbox {

namespace {

// Options that would put a secret into the command line, where ps shows it.
const char* const kSecretOptions[] = {"--password", "--box-password", "--proxy-password",
                                      "--new-password"};

// Refuses a password given as an argument before anything else reads the
// command line, naming the option only, never its value.
bool refuse_secret_arguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        for (const char* option : kSecretOptions) {
            const std::size_t n = std::strlen(option);
            if (arg.compare(0, n, option) == 0 && (arg.size() == n || arg[n] == '=')) {
                std::cerr << "mfpbox: " << option
                          << " does not exist: a password given as an argument shows in ps; "
                             "use --password-file FILE, --password-stdin, MFPBOX_PASSWORD or the "
                             "prompt (and the --box-password-* equivalents)\n";
                return true;
            }
        }
    }
    return false;
}

// Whether -d/--device is on the command line, not only in MFPBOX_DEVICE.
bool device_on_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") return false;
        if (arg.rfind("--device", 0) == 0 || arg.rfind("-d", 0) == 0) return true;
    }
    return false;
}

bool wants_json(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--json") == 0) return true;
    }
    return false;
}

// The one line on standard error, and with --json the failure object on
// standard output, on one line of its own: it may end a stream of JSON
// lines (sync, watch).
int fail(const ErrorReport& report, bool json) {
    std::cout.flush();
    std::cerr << "mfpbox: " << printable(report.line()) << '\n';
    if (json) {
        std::cout << error_json(report).dump(-1, ' ', false, Json::error_handler_t::replace)
                  << '\n';
    }
    return report.exit;
}

// The usage error of a command line CLI11 refused. The names of unknown
// options are shown, never what followed them: that may be a password
// (-p SECRET) or part of one (--pass=SECRET, -pSECRET).
ErrorReport usage_error(const CLI::ParseError& e) {
    ErrorReport report;
    report.exit = EXIT_USAGE;
    if (dynamic_cast<const CLI::ExtrasError*>(&e) == nullptr) {
        report.what = e.what();
        report.hint = "see mfpbox --help";
        return report;
    }
    std::string names;
    const char* listed = std::strchr(e.what(), ':');
    std::istringstream words(listed != nullptr ? listed + 1 : "");
    std::string word;
    while (words >> word) {
        if (word.size() < 2 || word[0] != '-') continue;
        word = word[1] == '-' ? word.substr(0, word.find('=')) : word.substr(0, 2);
        names += (names.empty() ? "" : ", ") + word;
    }
    report.what = names.empty() ? "unexpected arguments (not shown)"
                                : "unknown option " + names + " (what follows is not shown)";
    report.hint = "see mfpbox --help and mfpbox COMMAND --help";
    return report;
}

// The usage error when no command, or no command of a group such as box,
// was recognised: CLI11 only says "A subcommand is required". The word typed
// in its place is named (a mistyped command), and the choices are listed.
ErrorReport missing_command(const CLI::App& app) {
    const CLI::App* group = &app;
    for (auto chosen = group->get_subcommands(); !chosen.empty();
         chosen = group->get_subcommands()) {
        group = chosen.front();
    }
    const std::string prefix = group == &app ? "" : group->get_name() + " ";
    std::string choices;
    for (const CLI::App* sub : group->get_subcommands([](const CLI::App*) { return true; })) {
        choices += (choices.empty() ? "" : ", ") + sub->get_name();
    }
    ErrorReport report;
    report.exit = EXIT_USAGE;
    report.what = group == &app ? "no command given" : group->get_name() + " needs a command";
    for (const std::string& word : app.remaining(true)) {
        if (word.empty() || word[0] == '-') continue;
        if (word.size() <= 40) report.what = "unknown command \"" + prefix + word + "\"";
        break;
    }
    report.hint = "give one of " + choices + " (see mfpbox " + prefix + "--help)";
    return report;
}

int run_command(Command& command, const GlobalOptions& options) {
    Context context(options);
    try {
        command.run(context);
    } catch (const CommandError& e) {
        return fail(e.report(), options.json);
    }
    std::cout.flush();
    if (!std::cout) {
        return fail({EXIT_CANT_CREATE, "cannot write to standard output", "", "", ""},
                    options.json);
    }
    return EXIT_OK;
}

int run(int argc, char** argv) {
    if (refuse_secret_arguments(argc, argv)) return EXIT_USAGE;
    Interrupt::install();

    GlobalOptions options;
    CLI::App app(
        "mfpbox: list, fetch and manage the boxes and documents of a networked "
        "multi-function printer",
        "mfpbox");
    app.set_version_flag("--version", std::string("mfpbox ") + TARNWICK_VERSION_STRING +
                                          " (libtarnwick " + tarnwick::version() + ")");
    app.formatter(help_formatter());
    app.footer(exit_code_help());
    app.fallthrough();
    app.require_subcommand(1);
    add_global_options(app, options);
    app.option_defaults()->group("Trust (https)");
    add_https_options(app, options);
    app.option_defaults()->group("Options");
    Registry registry(app);
    add_global_options_help(app);
    if (argc > 1 && std::strcmp(argv[1], kCompletionWords) == 0) {
        return print_completion_words(app, std::vector<std::string>(argv + 2, argv + argc));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::RequiredError& e) {
        const bool no_command = std::strcmp(e.what(), "A subcommand is required") == 0;
        return fail(no_command ? missing_command(app) : usage_error(e), wants_json(argc, argv));
    } catch (const CLI::ParseError& e) {
        return fail(usage_error(e), wants_json(argc, argv));
    }
    // An option given wins over the environment's device (as MFPBOX_DEVICE
    // set in a shell's profile and --emulator typed).
    if (options.emulator && !device_on_command_line(argc, argv)) options.device.clear();
    try {
        check_global_options(options);
        apply_profile(app, options);
    } catch (const CommandError& e) {
        return fail(e.report(), options.json);
    }
    Command* command = registry.chosen();
    if (command == nullptr) {
        return fail({EXIT_USAGE, "no command given", "", "", "see mfpbox --help"}, options.json);
    }
    return run_command(*command, options);
}

}  // namespace

}  // namespace mfpbox

int main(int argc, char** argv) {
    try {
        const int code = mfpbox::run(argc, argv);
        if (mfpbox::StopSignal::any_requested()) {
            // A worker given up on may still read the library's static data.
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            std::quick_exit(code);
        }
        return code;
    } catch (const std::exception& e) {
        std::cerr << "mfpbox: " << mfpbox::printable(e.what()) << '\n';
        return mfpbox::EXIT_SOFTWARE;
    }
}
