#include "cli/global_options.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/exit_code.h"
#include "cli/help_format.h"
#include "device/box_address.h"

namespace mfpbox {

namespace {

// CLI11's range check lets NaN through (every comparison with it is false).
const CLI::Validator kFiniteNumber(
    [](std::string& text) {
        try {
            std::size_t used = 0;
            const double value = std::stod(text, &used);
            if (used == text.size() && std::isfinite(value)) return std::string();
        } catch (const std::exception&) {
        }
        return std::string("needs a number, such as 30 or 2.5");
    },
    "NUMBER");

// "user/2=FILE" names one box's file; anything else (a path with "=" in it
// too) is the file of every other box.
void take_box_password_file(GlobalOptions& o, const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos && equals + 1 < text.size()) {
        try {
            const BoxAddress box = BoxAddress::parse(text.substr(0, equals));
            o.box_password_file_for[box.key()] = text.substr(equals + 1);
            return;
        } catch (const CommandError&) {
        }
    }
    o.box_password_file = text;
}

void add_password_options(CLI::App& app, GlobalOptions& o) {
    app.option_defaults()->group("Passwords");
    app.add_option("--password-file", o.password_file,
                   "Read the user's password from the first line of FILE");
    app.add_flag("--password-stdin", o.password_stdin,
                 "Read the user's password from standard input (else MFPBOX_PASSWORD, else the "
                 "profile's password_command, else a prompt on the terminal)");
    app.add_option_function<std::vector<std::string>>(
           "--box-password-file",
           [&o](const std::vector<std::string>& given) {
               for (const std::string& one : given) take_box_password_file(o, one);
           },
           "Read the box password from the first line of FILE; BOX=FILE (repeatable) for "
           "that box alone, such as user/2=FILE")
        ->type_name("[BOX=]FILE")
        ->expected(1)
        ->take_all();
    app.add_flag("--box-password-stdin", o.box_password_stdin,
                 "Read the box password from standard input (else MFPBOX_BOX_PASSWORD)");
    app.add_flag("--ask-box-password", o.ask_box_password,
                 "Ask for the box password on the terminal");
}

// BYTES as curl's --max-filesize takes it: a whole number, with k, M or G
// for KiB, MiB and GiB.
const CLI::Validator kByteCount(
    [](std::string& text) {
        const std::string error = "needs a number of bytes, such as 500000, 200k, 50M or 2G";
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0 || digits > 15 || text.size() > digits + 1) return error;
        unsigned shift = 0;
        if (text.size() > digits) {
            const std::string units = "kKmMgG";
            const std::size_t unit = units.find(text[digits]);
            if (unit == std::string::npos) return error;
            shift = 10 * static_cast<unsigned>(unit / 2 + 1);
        }
        const unsigned long long count = std::stoull(text.substr(0, digits));
        if (count > (~0ULL >> shift)) return error;
        text = std::to_string(count << shift);
        return std::string();
    },
    "BYTES");

void add_trace_options(CLI::App& app, TraceOptions& t) {
    app.option_defaults()->group("Trace");
    app.add_option("--trace", t.file,
                   "Record every exchange with the device in FILE (JSON lines, passwords, tokens "
                   "and proxy credentials replaced) to send with a problem report")
        ->envname("MFPBOX_TRACE");
    app.add_flag("--trace-bodies", t.bodies, "Keep the files' bytes in the trace too");
    app.add_flag("--trace-anonymise", t.anonymise, "Replace user names in the trace too");
    app.add_option("--trace-max-bytes", t.max_bytes,
                   "Bytes the trace may grow to (k, M, G: KiB, MiB, GiB); 0: no limit")
        ->transform(kByteCount)
        ->capture_default_str();
}

void add_output_options(CLI::App& app, GlobalOptions& o) {
    app.option_defaults()->group("Time and size limits");
    app.add_option("--timeout", o.timeout_seconds,
                   "Seconds one exchange may take, and a file transfer may stall")
        ->check(kFiniteNumber)
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    app.add_option("--max-time", o.max_time_seconds,
                   "Seconds one file transfer (a page, a preview) may take in all; 0: no limit")
        ->check(kFiniteNumber)
        ->check(CLI::Range(0.0, 4294967.0))
        ->capture_default_str();
    app.add_option("--max-filesize", o.max_filesize,
                   "Bytes one file transfer may bring (k, M, G: KiB, MiB, GiB); 0: no limit")
        ->transform(kByteCount)
        ->capture_default_str();
    app.option_defaults()->group("Output and log");
    app.add_flag("--json", o.json, "Print one JSON document on standard output");
    app.add_flag("-v,--verbose", o.verbose, "Log the library's work: -v INFO, -vv FINE");
    app.add_flag("-q,--quiet", o.quiet, "Print results and errors only");
    app.add_option("--log", o.log_file, "Write the log to FILE instead of standard error");
    add_trace_options(app, o.trace);
}

}  // namespace

void add_global_options(CLI::App& app, GlobalOptions& o) {
    app.option_defaults()->group("Device");
    app.add_option("-d,--device", o.device,
                   "The device: HOST[:PORT], or the name of a [device.NAME] profile of "
                   "~/.config/mfpbox/config.toml")
        ->envname("MFPBOX_DEVICE");
    app.add_flag("--emulator", o.emulator,
                 "Start the built-in emulator with its demonstration data and talk to it");
    app.add_option("--namespace", o.ns, "SOAP namespace of the box service")
        ->envname("MFPBOX_NAMESPACE")
        ->capture_default_str();
    app.add_option("-u,--user", o.user, "Log in as this user (login name)");
    add_password_options(app, o);
    app.option_defaults()->group("Proxy");
    app.add_flag("--proxy", o.proxy, "Reach the device through the system proxy (http_proxy)");
    app.add_option("--proxy-user", o.proxy_user, "User name for an authenticating proxy");
    app.add_option("--proxy-password-file", o.proxy_password_file,
                   "Read the proxy password from the first line of FILE (else "
                   "MFPBOX_PROXY_PASSWORD, else a prompt)");
    add_output_options(app, o);
}

void add_global_options_help(CLI::App& app) {
    std::string text = "Global options (before or after the command; see mfpbox help):\n";
    std::string group;
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name(false, true);
        if (name == "-h,--help" || name == "--version") continue;
        if (option->get_group() != group) {
            group = option->get_group();
            text += "  " + group + ":\n";
        }
        const std::string value = value_name(*option);
        const std::string left = name + (value.empty() ? std::string() : " " + value);
        char line[96];
        std::snprintf(line, sizeof line, "    %-34s ", left.c_str());
        text += line + option->get_description() + "\n";
    }
    text += std::string("\n") + exit_code_help();
    std::vector<CLI::App*> pending = app.get_subcommands({});
    while (!pending.empty()) {
        CLI::App* cmd = pending.back();
        pending.pop_back();
        cmd->footer(text);
        for (CLI::App* sub : cmd->get_subcommands({})) pending.push_back(sub);
    }
}

void check_global_options(const GlobalOptions& options) {
    if (options.password_stdin && options.box_password_stdin) {
        throw CommandError(EXIT_USAGE,
                           "--password-stdin and --box-password-stdin cannot both read standard "
                           "input; give one of them as a file");
    }
}

}  // namespace mfpbox
