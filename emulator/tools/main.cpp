// mfp-emulator: runs an emulated device on a loopback port until SIGINT or
// SIGTERM, or for --seconds; with the demonstration data, or the state kept
// in a directory.

#include <arpa/inet.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"

namespace {

// sysexits.h
constexpr int kExitUsage = 64;         // EX_USAGE
constexpr int kExitData = 65;          // EX_DATAERR: the state file
constexpr int kExitInternal = 70;      // EX_SOFTWARE
constexpr int kExitCannotCreate = 73;  // EX_CANTCREAT: the state directory
// The upper limit for both --users and --documents.
constexpr std::size_t kMaxBulk = 1000000;

// Only 1 takes the singular: "1 page", but "0 pages".
std::string pages(std::uint32_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// The documents as items of a list: "report (12 pages)".
std::vector<std::string> document_items(const std::vector<mfpemu::Document>& docs) {
    std::vector<std::string> items;
    for (const mfpemu::Document& d : docs)
        items.push_back(d.name + " (" + pages(d.page_count) + ")");
    // Gives wrapped() something to print after the colon when a box is empty.
    if (items.empty()) items.push_back("no documents");
    return items;
}

// "    HEAD: item, item, ..." broken between items before 79 columns; continued
// lines are indented by six.
std::string wrapped(const std::string& head, const std::vector<std::string>& items) {
    // `column` is the length of the current line so far, counted in bytes.
    std::string out = "    " + head + ":";
    std::size_t column = out.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        // Counts the space before the item and its comma. At column 70 an item of 7 ends at 78 and
        // stays, while one of 8 goes to the next line. An item too long for a whole line is not
        // split.
        if (column + 1 + item.size() > 78) {
            // Five spaces are enough, because the space put before each item makes the sixth. The
            // column restarts at 5 to match.
            out += "\n     ";
            column = 5;
        }
        out += " " + item;
        column += 1 + item.size();
    }
    return out + "\n";
}

// The demonstration data, described from the device itself.
std::string demo_description() {
    // A throwaway device, filled only to be described, so the help text follows seed_demo without
    // being edited.
    mfpemu::Device device;
    mfpemu::seed_demo(device);
    std::string out = "  users (login name / password, for --login):\n";
    for (const mfpemu::User& u : device.users()) {
        out += "    " + u.login_name + " / " + u.password + "  (" + u.name + ")\n";
    }
    out += "  boxes and documents:\n";
    for (const mfpemu::Box& b : device.boxes()) {
        std::string head = std::string(b.kind == mfpemu::BoxKind::User ? "user" : "fax") + " box " +
                           b.number + " \"" + b.name + "\", " + mfpemu::to_wire(b.security);
        if (!b.password.empty()) head += ", password " + b.password;
        out += wrapped(head, document_items(device.documents(b.kind, b.number)));
    }
    out +=
        wrapped("polling box", document_items(device.documents(mfpemu::BoxKind::FaxPolling, "")));
    return out;
}

// Options that only tune the program, beside those of the emulator itself.
struct Options {
    mfpemu::EmulatorOptions emulator;
    std::string listen;
    unsigned long seconds = 0;
    bool login = false;
    std::string ns;
    mfpemu::AnswerStyle answer_style = mfpemu::default_answer_style();
    unsigned int prepare_ms = 0;
};

std::string check_loopback(const std::string& host) {
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127)
        return "";
    in6_addr addr6{};
    if (inet_pton(AF_INET6, host.c_str(), &addr6) == 1 && IN6_IS_ADDR_LOOPBACK(&addr6)) return "";
    return "needs a loopback address such as 127.0.0.1 or ::1, not '" + host + "'";
}

// --listen ADDRESS: "127.0.0.1", "::1" or "[::1]", each optionally followed
// by ":PORT" (the IPv6 address then in brackets). False with the reason.
bool split_listen(const std::string& text, std::string& host, int& port, std::string& why) {
    host = text;
    std::optional<std::string> port_text;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || text.find(':') > close ||
            (close + 1 < text.size() && text[close + 1] != ':')) {
            why = "needs an IPv6 address in brackets, then nothing or :PORT, not '" + text + "'";
            return false;
        }
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) port_text = text.substr(close + 2);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        // One colon: an IPv4 address and its port (IPv6 has at least two).
        const auto colon = text.find(':');
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    why = check_loopback(host);
    if (!why.empty()) return false;
    if (!port_text) return true;
    if (port_text->empty() || port_text->size() > 5 ||
        port_text->find_first_not_of("0123456789") != std::string::npos ||
        std::stol(*port_text) > 65535) {
        why = "needs a port of 0 to 65535 after the address, not '" + *port_text + "'";
        return false;
    }
    port = std::stoi(*port_text);
    return true;
}

std::string check_listen(const std::string& text) {
    std::string host;
    int port = 0;
    std::string why;
    return split_listen(text, host, port, why) ? "" : why;
}

// For StateKeeper an empty directory means that nothing is saved, so an empty --state is refused
// here instead of running without saving.
std::string check_not_empty(const std::string& text) {
    return text.empty() ? "needs a directory" : "";
}

// The exit statuses repeat the kExit constants as plain text and have to be changed together with
// them.
std::string footer() {
    return "Demonstration data:\n" + demo_description() +
           "  Its documents download as real PDF, TIFF, JPG or PNG pages; thumbnails are\n"
           "  PNG pictures. Generated documents download as filler bytes.\n"
           "\n"
           "Limits: a request body above 4 MiB is answered 413; a request must arrive\n"
           "within 10 s of its first byte; at most 256 connections at once (more get 503).\n"
           "\n"
           "Exit status: 0 stopped; 64 bad usage; 65 the state file cannot be read or is\n"
           "damaged; 73 the state directory cannot be created, written or locked (another\n"
           "mfp-emulator uses it); 70 any other failure (such as a port in use).";
}

void add_options(CLI::App& app, Options& o) {
    CLI::Option* host =
        app.add_option("--host", o.emulator.host, "loopback address to bind (default 127.0.0.1)")
            ->type_name("ADDR")
            ->check(CLI::Validator(check_loopback, ""));
    CLI::Option* port =
        app.add_option("--port", o.emulator.port, "port to bind, 0 for a free one (default 0)")
            ->type_name("N")
            ->check(CLI::Range(0, 65535).description(""));
    app.add_option("--listen", o.listen,
                   "loopback address to bind, IPv4 or IPv6, optionally with\n"
                   "its port: 127.0.0.1, ::1, 127.0.0.1:8080, [::1]:8080")
        ->type_name("ADDRESS")
        ->check(CLI::Validator(check_listen, ""))
        ->excludes(host)
        ->excludes(port);
    app.add_option("--seconds", o.seconds,
                   "stop by itself after N seconds (default: run until stopped)")
        ->type_name("N")
        ->check(CLI::Range(0ul, 100000000ul).description(""));
    app.add_flag("--login", o.login,
                 "every request must carry a user's login name and password;\n"
                 "download jobs belong to their user, files are served only\n"
                 "under the job's own unguessable path")
        ->disable_flag_override();
    app.add_option("--namespace", o.ns, "accept methods in this SOAP namespace only (default: any)")
        ->type_name("URI");
    const std::map<std::string, mfpemu::AnswerStyle> styles = {
        {"literal", mfpemu::AnswerStyle::Literal},
        {"encoded", mfpemu::AnswerStyle::Encoded},
        {"pieces", mfpemu::AnswerStyle::Pieces}};
    app.add_option("--answer-style", o.answer_style,
                   "how answers are written: literal (plain, the default), encoded (xsi:type, "
                   "records as multiRef by href) or pieces (texts split by comments and CDATA, "
                   "namespaced fault details); the WSDL stays the same")
        ->type_name("STYLE")
        ->transform(CLI::CheckedTransformer(styles).description(""));
    app.add_flag("--tls", o.emulator.tls,
                 "serve https with a key and self-signed certificate made at\n"
                 "start; prints \"pin sha256//...\" after the listening line")
        ->disable_flag_override();
    app.add_option("--replay", o.emulator.replay_file,
                   "answer from a trace mfpbox recorded with --trace FILE\n"
                   "instead of the device's data; a request the trace does\n"
                   "not hold gets a fault naming it and a line on stderr")
        ->type_name("FILE")
        ->check(CLI::Validator(check_not_empty, ""));
    app.add_option("--state", o.emulator.state_directory,
                   "keep users, boxes and documents in DIR/state.json, so\n"
                   "that changes survive a restart; a new DIR starts from the\n"
                   "demonstration data (and --users, --documents); one\n"
                   "emulator at a time holds DIR")
        ->type_name("DIR")
        ->check(CLI::Validator(check_not_empty, ""));
    app.add_option("--users", o.emulator.bulk_users,
                   "add N generated users user0001, ... (password: the login name)")
        ->type_name("N")
        ->check(CLI::Range(std::size_t{0}, kMaxBulk).description(""));
    app.add_option("--prepare-ms", o.prepare_ms,
                   "a download job prepares its file N ms: polls answer\n"
                   "\"running\" until then (default 0)")
        ->type_name("N")
        ->check(CLI::Range(0u, 3600000u).description(""));
    app.add_option("--documents", o.emulator.bulk_documents,
                   std::string("add N generated documents doc0001, ... to user box ") +
                       mfpemu::kBulkBoxNumber + " \"Bulk\"")
        ->type_name("N")
        ->check(CLI::Range(std::size_t{0}, kMaxBulk).description(""));
}

// Serves until SIGINT, SIGTERM or the end of --seconds; the exit status.
int serve(Options& options) {
    // Blocked before the server's threads start, so that they inherit the mask
    // and the signals are taken here by sigtimedwait only.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        mfpemu::Emulator emulator(options.emulator);
        emulator.device().set_login_required(options.login);
        emulator.device().set_soap_namespace(options.ns);
        emulator.device().set_answer_style(options.answer_style);
        emulator.device().set_prepare_time(std::chrono::milliseconds(options.prepare_ms));
        std::printf("listening on %s\n", emulator.address().c_str());
        if (options.emulator.tls) std::printf("pin %s\n", emulator.tls_pin().c_str());
        std::fflush(stdout);

        timespec limit{static_cast<std::time_t>(options.seconds), 0};
        for (;;) {
            int sig = sigtimedwait(&stop_signals, nullptr, options.seconds > 0 ? &limit : nullptr);
            if (sig >= 0 || errno != EINTR) break;  // a signal, or the time is up
        }
        emulator.stop();
    } catch (const mfpemu::StateFileError& e) {
        std::fprintf(stderr, "mfp-emulator: %s\n", e.what());
        return e.cause() == mfpemu::StateFileError::Cause::CannotWrite ? kExitCannotCreate
                                                                       : kExitData;
    } catch (const std::exception& e) {
        // The emulator's messages start with its own tag.
        std::string what = e.what();
        if (what.rfind("mfpemu: ", 0) == 0) what.erase(0, 8);
        if (what.rfind("cannot bind", 0) == 0)
            what += "; choose another --port (0 picks a free one)";
        std::fprintf(stderr, "mfp-emulator: %s\n", what.c_str());
        return kExitInternal;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app(
        "Runs an emulated multi-function printer on a loopback port: the BoxService\n"
        "SOAP service at /SOAP/BoxService and its download files, until SIGINT or\n"
        "SIGTERM. Prints \"listening on HOST:PORT\" on stdout first (an IPv6 address\n"
        "in brackets: \"listening on [::1]:PORT\").\n",
        "mfp-emulator");
    app.get_formatter()->column_width(18);
    app.set_help_flag("-h,--help", "show this help and exit");
    try {
        add_options(app, options);
        app.footer(footer());
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line: CLI11's texts say what was wrong with which option.
        std::string what = e.what();
        std::replace(what.begin(), what.end(), '\n', ' ');
        std::fprintf(stderr, "mfp-emulator: %s; run 'mfp-emulator --help' for the options\n",
                     what.c_str());
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mfp-emulator: %s\n", e.what());
        return kExitInternal;
    }
    if (!options.listen.empty()) {
        std::string why;
        split_listen(options.listen, options.emulator.host, options.emulator.port, why);
    }
    options.emulator.demo = true;
    // Nobody reads the program's request record: it keeps none.
    options.emulator.record = mfpemu::RecordLimit{0, 0};
    return serve(options);
}
