// A poll() main loop: results arrive on the QueuedResultWindow's descriptor,
// next to a timer that ticks every 100 ms. The handler runs here, on the
// main thread, so the program needs no lock of its own.
//
//   example_poll_loop HOST[:PORT] [NAMESPACE]

#include <poll.h>
#include <sys/timerfd.h>
#include <tarnwick/tarnwick.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

// Requests the list of every kind of box, then loops in poll() until the handler sets done or the
// tick budget runs out. The handler shares done and status with the loop by reference and runs
// only inside dispatch_pending().
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOST[:PORT] [NAMESPACE]\n", argv[0]);
        return 64;
    }
    bool done = false;
    int status = 0;
    tarnwick::QueuedResultWindow window(
        [&](unsigned int, std::uintptr_t code, std::intptr_t lparam) {
            auto* result = reinterpret_cast<tarnwick::ResultInfo*>(lparam);
            auto* list = dynamic_cast<tarnwick::ResultInfo_BoxList*>(result);
            if (code != tarnwick::RESULT_CODE_SUCCESS || list == nullptr) {
                std::fprintf(stderr, "failed: %s\n", result->get_error_msg());
                status = 69;
            } else {
                for (const tarnwick::BoxListInfo& box : list->get_list()) {
                    std::printf("%s %s %s\n", box.get_type_str(), box.get_no(), box.get_name());
                }
            }
            done = true;
        });

    // Declared after window so that it is destroyed first: its destructor stops the workers while
    // the window they post to still exists.
    tarnwick::MfpSoapClient client;
    if (!client.set_server(argv[1], false)) return 69;
    client.set_soap_namespace(argc > 2 ? argv[2] : "http://www.example.com/mfp/boxservice");
    client.set_callback_window_handle(&window);
    client.start_service();
    // A refused request delivers no result, so waiting for one would only use up the 30 s.
    if (client.service_box_get_list(tarnwick::BOX_TYPE_ALL) < 0) return 69;

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    // Interval first, then first expiry, in nanoseconds; a zero first expiry would leave the timer
    // disarmed and poll() without its time limit.
    const itimerspec every_100ms{{0, 100000000}, {0, 100000000}};
    timerfd_settime(timer, 0, &every_100ms, nullptr);
    int ticks = 0;
    while (!done && ticks < 300) {  // 30 s at most
        pollfd fds[2] = {{window.fd(), POLLIN, 0}, {timer, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t expirations = 0;
            // Reading resets the count, without which poll() would return at once; after a 350 ms
            // stall it yields 3, so ticks still follows elapsed time.
            if (read(timer, &expirations, sizeof expirations) > 0)
                ticks += static_cast<int>(expirations);
        }
        if (fds[0].revents & POLLIN) window.dispatch_pending();
    }
    close(timer);
    std::printf("%d timer ticks while waiting\n", ticks);
    // 75 means no result was handled.
    return done ? status : 75;
}
