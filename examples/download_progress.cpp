// Downloads one page with a progress line; Ctrl-C cancels the download (the
// device is told) and the program exits once the library reports the end.
//
//   example_download_progress HOST[:PORT] BOX_NUMBER DOCUMENT [DIR]
//
// SIGINT is blocked before the library starts its threads and read from a
// signalfd in the same poll() as the results, so nothing runs in a signal
// handler.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <tarnwick/tarnwick.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s HOST[:PORT] BOX_NUMBER DOCUMENT [DIR]\n", argv[0]);
        return 64;
    }
    sigset_t sigint;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sigint, nullptr);
    const int signals = signalfd(-1, &sigint, SFD_CLOEXEC);

    bool done = false;
    int status = 0;
    tarnwick::QueuedResultWindow window(
        [&](unsigned int, std::uintptr_t code, std::intptr_t lparam) {
            auto* result = reinterpret_cast<tarnwick::ResultInfo*>(lparam);
            if (auto* p = dynamic_cast<tarnwick::ResultInfo_DownloadProgress*>(result)) {
                if (p->get_download_status() == tarnwick::DAWNLOAD_STATUS_WAITING) {
                    std::fprintf(stderr, "\rwaiting for the device...");
                } else {
                    std::fprintf(stderr, "\r%u of %u bytes", p->get_progress_size(),
                                 p->get_total_size());
                }
                return;
            }
            done = true;
            if (code == tarnwick::RESULT_CODE_CANCEL) {
                std::fprintf(stderr, "\ncancelled\n");
                status = 130;
            } else if (auto* d = dynamic_cast<tarnwick::ResultInfo_Download*>(result);
                       d != nullptr && code == tarnwick::RESULT_CODE_SUCCESS) {
                std::fprintf(stderr, "\nsaved %s\n", d->get_local_file_path());
            } else {
                std::fprintf(stderr, "\nfailed: %s\n", result->get_error_msg());
                status = 69;
            }
        });

    tarnwick::MfpSoapClient client;
    if (!client.set_server(argv[1], false)) return 69;
    client.set_soap_namespace("http://www.example.com/mfp/boxservice");
    client.set_download_dir(argc > 4 ? argv[4] : ".");
    client.set_download_check_interval_msec(200);
    client.set_callback_window_handle(&window);
    client.start_service();
    const tarnwick::BoxHandle box(tarnwick::BOX_TYPE_USER, argv[2]);
    const int id = client.service_doc_download(box, tarnwick::IMAGE_TYPE_PDF, argv[3], 1);
    if (id < 0) return 64;

    while (!done) {
        pollfd fds[2] = {{window.fd(), POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(fds, 2, 30000) <= 0) return 75;  // nothing for 30 s
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(signals, &info, sizeof info) > 0) client.cancel_request(id);
        }
        if (fds[0].revents & POLLIN) window.dispatch_pending();
    }
    close(signals);
    return status;
}
