// mfp-emulator: runs an emulated device with demonstration data on a loopback
// port until SIGINT or SIGTERM, or for --seconds.

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "mfpemu/emulator.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: mfp-emulator [--host 127.0.0.1] [--port 0] [--seconds N]\n"
                 "                    [--login] [--namespace URI]\n");
}

bool parse_int(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    mfpemu::EmulatorOptions options;
    long seconds = 0;
    bool login = false;
    std::string ns;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        long n = 0;
        if (arg == "--host" && has_value) {
            options.host = argv[++i];
        } else if (arg == "--port" && has_value && parse_int(argv[i + 1], n) && n <= 65535) {
            options.port = static_cast<int>(n);
            ++i;
        } else if (arg == "--seconds" && has_value && parse_int(argv[i + 1], n)) {
            seconds = n;
            ++i;
        } else if (arg == "--login") {
            login = true;
        } else if (arg == "--namespace" && has_value) {
            ns = argv[++i];
        } else {
            usage();
            return 2;
        }
    }

    // Blocked before the server's threads start, so that they inherit the mask
    // and the signals are taken here by sigtimedwait only.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        mfpemu::Emulator emulator(options);
        mfpemu::seed_demo(emulator.device());
        emulator.device().set_login_required(login);
        emulator.device().set_soap_namespace(ns);
        std::printf("listening on %s\n", emulator.address().c_str());
        std::fflush(stdout);

        timespec limit{seconds, 0};
        for (;;) {
            int sig = sigtimedwait(&stop_signals, nullptr, seconds > 0 ? &limit : nullptr);
            if (sig >= 0 || errno != EINTR) break;  // a signal, or the time is up
        }
        emulator.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mfp-emulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
