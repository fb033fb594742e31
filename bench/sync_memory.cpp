// mfpbox sync keeps its memory flat with the size of the box: a box of
// 10,000 one-page documents synced as PNG pages with --jobs 8 stays under
// 64 MiB of peak resident memory (the child's own, from wait4), and a
// second pass with nothing new makes one list request and no download.
//
//   bench_sync_memory [COUNT]     (default 10000; run from a Release build)

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "sync_child.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--measure")
        return sync_bench::measure_main(argc, argv);
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    constexpr long kBoundKib = 64 * 1024;
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("bench-sync-memory-" + std::to_string(getpid()));
    fs::remove_all(dir);

    mfpemu::Emulator emulator;
    mfpemu::seed_demo(emulator.device());
    sync_bench::fill_box(emulator, count, 1200);
    emulator.device().set_download_start_status("finish");
    const std::vector<std::string> sync = {MFPBOX_PATH, "-d",  emulator.address(), "-q", "sync",
                                           "--type",    "png", "--jobs",           "8",  "user/20",
                                           dir.string()};
    const sync_bench::ChildRun first = sync_bench::run_measured(sync);
    std::size_t stored = 0;
    for (const auto& e : fs::directory_iterator(dir)) stored += e.is_directory();

    // The records keep the latest requests only: start them afresh.
    emulator.recorder().clear();
    emulator.file_recorder().clear();
    const std::size_t before = 0;
    const std::size_t gets_before = 0;
    const sync_bench::ChildRun second = sync_bench::run_measured(sync);
    const std::size_t lists = sync_bench::count_method(emulator, "getDocList", before);
    const std::size_t downloads = sync_bench::count_method(emulator, "download", before) +
                                  (emulator.file_requests().size() - gets_before);
    const std::size_t requests = emulator.requests().size() - before;
    fs::remove_all(dir);

    std::printf(
        "first pass: %zu of %zu documents stored in %.1f s (exit %d), peak RSS %.1f MiB, "
        "%.2f of the 64 MiB bound\n",
        stored, count, first.seconds, first.status, first.peak_rss_kib / 1024.0,
        static_cast<double>(first.peak_rss_kib) / kBoundKib);
    std::printf(
        "second pass: %zu requests (%zu list), %zu downloads, %.2f s (exit %d), peak RSS "
        "%.1f MiB\n",
        requests, lists, downloads, second.seconds, second.status, second.peak_rss_kib / 1024.0);
    const bool ok = first.status == 0 && second.status == 0 && stored == count &&
                    first.peak_rss_kib < kBoundKib && second.peak_rss_kib < kBoundKib &&
                    requests == 1 && lists == 1 && downloads == 0;
    std::printf("%s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    return ok ? 0 : 1;
}
