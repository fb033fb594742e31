// mfpbox: the command-line client of the document-box service.

#include <CLI/CLI.hpp>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "commands.h"
#include "device_trust.h"
#include "exit_code.h"
#include "interrupt.h"
#include "options.h"
#include "tarnwick/version.h"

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

void add_global_options(CLI::App& app, GlobalOptions& o) {
    app.add_option("-d,--device", o.device, "The device, HOST[:PORT]")->envname("MFPBOX_DEVICE");
    app.add_flag("--emulator", o.emulator,
                 "Start the built-in emulator with its demonstration data and talk to it");
    app.add_option("--namespace", o.ns, "SOAP namespace of the box service")
        ->envname("MFPBOX_NAMESPACE")
        ->capture_default_str();
    app.add_option("-u,--user", o.user, "Log in as this user (login name)");
    app.add_option("--password-file", o.password_file,
                   "Read the user's password from the first line of FILE");
    app.add_flag("--password-stdin", o.password_stdin,
                 "Read the user's password from standard input (else MFPBOX_PASSWORD, else a "
                 "prompt on the terminal)");
    app.add_option("--box-password-file", o.box_password_file,
                   "Read the box password from the first line of FILE");
    app.add_flag("--box-password-stdin", o.box_password_stdin,
                 "Read the box password from standard input (else MFPBOX_BOX_PASSWORD)");
    app.add_flag("--ask-box-password", o.ask_box_password,
                 "Ask for the box password on the terminal");
    app.add_flag("--proxy", o.proxy, "Reach the device through the system proxy (http_proxy)");
    app.add_option("--proxy-user", o.proxy_user, "User name for an authenticating proxy");
    app.add_option("--proxy-password-file", o.proxy_password_file,
                   "Read the proxy password from the first line of FILE (else "
                   "MFPBOX_PROXY_PASSWORD, else a prompt)");
    app.add_option("--timeout", o.timeout_seconds, "Seconds one exchange may take")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    app.add_flag("--json", o.json, "Print one JSON document on standard output");
    app.add_flag("-v,--verbose", o.verbose, "Log the library's work: -v INFO, -vv FINE");
    app.add_flag("-q,--quiet", o.quiet, "Print results and errors only");
    app.add_option("--log", o.log_file, "Write the log to FILE instead of standard error");
}

int run(int argc, char** argv) {
    if (refuse_secret_arguments(argc, argv)) return EXIT_USAGE;
    Interrupt::install();

    GlobalOptions options;
    CLI::App app(
        "mfpbox: list, fetch and manage the boxes and documents of a networked "
        "multi-function printer",
        "mfpbox");
    app.set_version_flag("--version", std::string("mfpbox ") + tarnwick::version());
    app.footer(exit_code_help());
    app.fallthrough();
    app.require_subcommand(1);
    add_global_options(app, options);
    add_https_options(app, options);

    Registry registry(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "mfpbox: " << e.what() << "; see mfpbox --help\n";
        return EXIT_USAGE;
    }
    if (options.password_stdin && options.box_password_stdin) {
        std::cerr << "mfpbox: --password-stdin and --box-password-stdin cannot both read standard "
                     "input; give one of them as a file\n";
        return EXIT_USAGE;
    }
    Command* command = registry.chosen();
    if (command == nullptr) {
        std::cerr << "mfpbox: no command given; see mfpbox --help\n";
        return EXIT_USAGE;
    }
    Context context(options);
    try {
        command->run(context);
    } catch (const CommandError& e) {
        std::cout.flush();
        std::cerr << "mfpbox: " << e.what() << '\n';
        return e.code();
    }
    std::cout.flush();
    return std::cout ? EXIT_OK : EXIT_CANT_CREATE;
}

}  // namespace

}  // namespace mfpbox

int main(int argc, char** argv) {
    try {
        return mfpbox::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "mfpbox: " << e.what() << '\n';
        return 70;  // EX_SOFTWARE: a fault of mfpbox itself
    }
}
