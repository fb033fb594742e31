// mfpbox sync against the alternatives, in one run, as ratios of medians of
// interleaved rounds (the machine is shared):
//   1. sync --jobs 4 of 200 one-page documents vs a shell loop of
//      `mfpbox get` over the same documents (goal: sync 3x faster or more);
//   2. sync --jobs 1 vs the library's own download loop of the same pages in
//      one process, without ledger, join or fsync (goal: sync's own work
//      10% or less on top).
// Every side polls on the adaptive schedule (at once, then growing
// intervals), so that none of them waits out a fixed interval the device
// does not need and the comparison shows each side's own work: `get` with its
// 500 ms interval, sync and the library loop here with 100 ms.
//
//   bench_sync_speed [DOCUMENTS [ROUNDS]]     (default 200 3; Release build)

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "sync_child.h"
#include "tarnwick/client.h"

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string name_of(std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "page%05zu", i);
    return name;
}

// The library's own loop: one client, one page after the other, each
// waited for on a result window.
double library_loop(const std::string& device, std::size_t count, const fs::path& dir) {
    fs::create_directories(dir);
    std::size_t finals = 0;
    tarnwick::QueuedResultWindow window([&finals](unsigned int, std::uintptr_t, std::intptr_t l) {
        auto* r = reinterpret_cast<tarnwick::ResultInfo*>(l);
        if (r->get_service_id() != tarnwick::SERVICE_ID_DOWNLOAD_PROGRESS) ++finals;
    });
    const auto start = std::chrono::steady_clock::now();
    tarnwick::MfpSoapClient client;
    client.set_server(device.c_str(), false);
    client.set_soap_namespace("http://www.example.com/mfp/boxservice");
    client.set_download_dir(dir.c_str());
    client.set_callback_window_handle(&window);
    client.set_download_check_interval_msec(100);
    client.set_download_poll_schedule(tarnwick::DOWNLOAD_POLL_SCHEDULE_ADAPTIVE);
    client.start_service(1);
    const tarnwick::BoxHandle box(tarnwick::BOX_TYPE_USER, "20", "");
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t want = finals + 1;
        client.service_doc_download(box, tarnwick::IMAGE_TYPE_PNG, name_of(i).c_str(), 1);
        while (finals < want) window.wait_and_dispatch(-1);
    }
    client.stop_service();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const fs::path root =
        fs::temp_directory_path() / ("bench-sync-speed-" + std::to_string(getpid()));
    mfpemu::Emulator emulator;
    mfpemu::seed_demo(emulator.device());
    sync_bench::fill_box(emulator, count, 20000);
    emulator.device().set_download_start_status("finish");
    const std::string device = emulator.address();

    std::string loop = "for d in";
    for (std::size_t i = 1; i <= count; ++i) loop += " " + name_of(i);
    loop += "; do '" + std::string(MFPBOX_PATH) + "' -d " + device +
            " -q get user/20 \"$d\" --type png -o '" + (root / "get").string() +
            "' || exit 1; done";

    std::vector<double> get_over_sync4, sync1_over_library;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(root);
        const auto sync4 =
            sync_bench::run_child({MFPBOX_PATH, "-d", device, "-q", "sync", "--type", "png",
                                   "--jobs", "4", "user/20", (root / "sync4").string()});
        const auto shell = sync_bench::run_child({"/bin/sh", "-c", loop});
        const auto sync1 =
            sync_bench::run_child({MFPBOX_PATH, "-d", device, "-q", "sync", "--type", "png",
                                   "--jobs", "1", "user/20", (root / "sync1").string()});
        const double library = library_loop(device, count, root / "library");
        if (sync4.status != 0 || shell.status != 0 || sync1.status != 0) {
            std::fprintf(stderr, "a run failed: sync4 %d, get loop %d, sync1 %d\n", sync4.status,
                         shell.status, sync1.status);
            return 1;
        }
        std::printf(
            "round %d: sync --jobs 4 %.2f s, get loop %.2f s, sync --jobs 1 %.2f s, "
            "library loop %.2f s\n",
            round + 1, sync4.seconds, shell.seconds, sync1.seconds, library);
        std::fflush(stdout);
        get_over_sync4.push_back(shell.seconds / sync4.seconds);
        sync1_over_library.push_back(sync1.seconds / library);
    }
    fs::remove_all(root);
    const double speedup = median(get_over_sync4);
    const double overhead = median(sync1_over_library) - 1.0;
    std::printf("sync --jobs 4 vs get loop: %.2fx faster (goal >= 3x)\n", speedup);
    std::printf("sync --jobs 1 vs library loop: %+.1f%% (goal <= +10%%)\n", overhead * 100);
    return 0;
}
