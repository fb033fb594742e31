// mfp-emulator: runs an emulated device on a loopback port until SIGINT or
// SIGTERM, or for --seconds; with the demonstration data, or the state kept
// in a directory.

#include <arpa/inet.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"

namespace {

constexpr int kExitUsage = 64;  // sysexits EX_USAGE
constexpr int kExitState = 65;  // EX_DATAERR: the state file or directory
constexpr unsigned long kMaxBulk = 1000000;

struct Options {
    mfpemu::EmulatorOptions emulator;
    unsigned long seconds = 0;
    bool login = false;
    std::string ns;
    bool help = false;
};

std::string pages(std::uint32_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// The documents as items of a list: "report (12 pages)".
std::vector<std::string> document_items(const std::vector<mfpemu::Document>& docs) {
    std::vector<std::string> items;
    for (const mfpemu::Document& d : docs)
        items.push_back(d.name + " (" + pages(d.page_count) + ")");
    if (items.empty()) items.push_back("no documents");
    return items;
}

// "    HEAD: item, item, ..." broken between items before 79 columns; continued
// lines are indented by six.
std::string wrapped(const std::string& head, const std::vector<std::string>& items) {
    std::string out = "    " + head + ":";
    std::size_t column = out.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        if (column + 1 + item.size() > 78) {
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

void print_help() {
    std::printf(
        "usage: mfp-emulator [OPTIONS]\n"
        "\n"
        "Runs an emulated multi-function printer on a loopback port: the BoxService\n"
        "SOAP service at /SOAP/BoxService and its download files, until SIGINT or\n"
        "SIGTERM. Prints \"listening on HOST:PORT\" on stdout first.\n"
        "\n"
        "Options:\n"
        "  --host ADDR      loopback address to bind (default 127.0.0.1)\n"
        "  --port N         port to bind, 0 for a free one (default 0)\n"
        "  --seconds N      stop by itself after N seconds (default: run until stopped)\n"
        "  --login          every request must carry a user's login name and password\n"
        "  --namespace URI  accept methods in this SOAP namespace only (default: any)\n"
        "  --tls            serve https with a key and self-signed certificate made at\n"
        "                   start; prints \"pin sha256//...\" after the listening line\n"
        "  --state DIR      keep users, boxes and documents in DIR/state.json, so that\n"
        "                   changes survive a restart; a new DIR starts from the\n"
        "                   demonstration data (and --users, --documents)\n"
        "  --users N        add N generated users user0001, ... (password: the login name)\n"
        "  --documents N    add N generated documents doc0001, ... to user box %s \"Bulk\"\n"
        "  -h, --help       show this help and exit\n"
        "\n"
        "Demonstration data:\n"
        "%s"
        "  Its documents download as real PDF, TIFF, JPG or PNG pages; thumbnails are\n"
        "  PNG pictures. Generated documents download as filler bytes.\n"
        "\n"
        "Exit status: 0 stopped; 64 bad usage; 65 the state file is damaged or the\n"
        "state directory cannot be written; 1 any other failure (such as a port in use).\n",
        mfpemu::kBulkBoxNumber, demo_description().c_str());
}

[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "mfp-emulator: %s; run 'mfp-emulator --help' for the options\n",
                 what.c_str());
    std::exit(kExitUsage);
}

unsigned long parse_number(const std::string& option, const std::string& text, unsigned long max) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || errno != 0 || *end != '\0' || n > max) {
        usage_error(option + " needs a number from 0 to " + std::to_string(max) + ", not '" + text +
                    "'");
    }
    return n;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inline_value;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inline_value = arg.substr(arg.find('=') + 1);
            arg.erase(arg.find('='));
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= argc) usage_error(arg + " needs a value");
            return argv[++i];
        };
        auto no_value = [&] {
            if (inline_value) usage_error(arg + " takes no value");
        };
        if (arg == "-h" || arg == "--help") {
            no_value();
            o.help = true;
        } else if (arg == "--host") {
            o.emulator.host = value();
            in_addr addr{};
            if (inet_pton(AF_INET, o.emulator.host.c_str(), &addr) != 1 ||
                (ntohl(addr.s_addr) >> 24) != 127) {
                usage_error("--host needs a loopback address such as 127.0.0.1, not '" +
                            o.emulator.host + "'");
            }
        } else if (arg == "--port") {
            o.emulator.port = static_cast<int>(parse_number(arg, value(), 65535));
        } else if (arg == "--seconds") {
            o.seconds = parse_number(arg, value(), 100000000);
        } else if (arg == "--login") {
            no_value();
            o.login = true;
        } else if (arg == "--tls") {
            no_value();
            o.emulator.tls = true;
        } else if (arg == "--namespace") {
            o.ns = value();
        } else if (arg == "--state") {
            o.emulator.state_directory = value();
            if (o.emulator.state_directory.empty()) usage_error("--state needs a directory");
        } else if (arg == "--users") {
            o.emulator.bulk_users = parse_number(arg, value(), kMaxBulk);
        } else if (arg == "--documents") {
            o.emulator.bulk_documents = parse_number(arg, value(), kMaxBulk);
        } else if (arg.rfind("-", 0) == 0) {
            usage_error("unknown option '" + arg + "'");
        } else {
            usage_error("unexpected argument '" + arg + "'");
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (options.help) {
        print_help();
        return 0;
    }
    options.emulator.demo = true;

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
        return kExitState;
    } catch (const std::exception& e) {
        // The emulator's messages start with its own tag.
        std::string what = e.what();
        if (what.rfind("mfpemu: ", 0) == 0) what.erase(0, 8);
        if (what.rfind("cannot bind", 0) == 0)
            what += "; choose another --port (0 picks a free one)";
        std::fprintf(stderr, "mfp-emulator: %s\n", what.c_str());
        return 1;
    }
    return 0;
}
