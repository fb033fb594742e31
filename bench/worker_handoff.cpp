// The worker's waits and hand-offs, each beside an anchor measured in the same
// run, as medians of interleaved rounds (the machine is shared and noisy):
//
//   cancel while waiting   cancel_request to the final result, beside one
//                          user-list round trip (goal: at most 2 ms)
//   poll spacing           the device's record of the polls at 50 and 1000 ms
//                          intervals (goal: within 5 ms of the interval)
//   256 MiB download       whole request at a 10 ms interval, through a
//                          Callback and through QueuedResultWindow, beside
//                          `curl -o` of the same file into the same directory
//   round trip             user-list round trips beside bare libcurl POSTs
//                          with a new connection each, with and without the
//                          worker's idle spin
//   CPU per request        process CPU time (getrusage) per round trip, the
//                          emulator's included in both
//
// Usage: bench_worker_handoff [rounds] [MiB] [spin us]

#include <curl/curl.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bare_curl_post.h"
#include "execution/worker_spin.h"
#include "mfpemu/emulator.h"
#include "support/log_waiter.h"
#include "tarnwick/client.h"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

constexpr const char* kNamespace = "urn:bench";

// The steady clock is immune to changes of the system time, and the double keeps fractions of a
// millisecond.
double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Taken by value, so sorting leaves the caller's rounds in order. An even count yields the upper
// of the two middle values: 1, 2, 3, 4 gives v[2] = 3. An empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Adds user and system time over all threads of the process, so the client's worker counts as well
// as the calling thread. Child processes are not included.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Final results counted, the next one waited for.
class FinalCallback : public Callback {
  public:
    // Progress results return before the count, so a download adds to it only with its other
    // results. The operator is const, which is why the lock and the state it guards are mutable.
    void operator()(ResultInfo& result) const override {
        if (result.get_service_id() == SERVICE_ID_DOWNLOAD_PROGRESS) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++finals_;
            last_code_ = result.get_result_code();
        }
        // Notifying after the lock is released lets the woken waiter take the mutex at once.
        changed_.notify_one();
    }
    // The argument is a running total, not a number of further results: a result that arrived
    // before the call satisfies the wait immediately. The returned code is that of the latest
    // final, so it belongs to the nth request only while one request is outstanding at a time.
    RESULT_CODE wait_for(std::uint64_t n) const {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return finals_ >= n; });
        return last_code_;
    }
    std::uint64_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return finals_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::uint64_t finals_ = 0;
    mutable RESULT_CODE last_code_ = RESULT_CODE_SUCCESS;
};

// Shared by all measurements. The finals member mirrors the callback's own count, so each request
// whose result reaches that callback must be matched by one wait on ++finals; a missed one would
// let a later wait return too early. The emulator and the callback are declared before the client
// and therefore outlive it.
struct Bench {
    mfpemu::Emulator emu;
    std::string dir;
    FinalCallback callback;
    MfpSoapClient client;
    std::uint64_t finals = 0;

    Bench() {
        mfpemu::seed_demo(emu.device());
        mfpemu::Box box;
        box.number = "1";
        emu.device().add_box(box);
        emu.device().add_document(mfpemu::BoxKind::User, "1", mfpemu::Document::named("big"));
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable string;
        // the resulting path is then copied into dir.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX");
        dir = mkdtemp(pattern.data());
        client.set_server(emu.address().c_str(), false);
        client.set_soap_namespace(kNamespace);
        client.set_download_dir(dir.c_str());
        client.set_callback(callback);
        client.start_service(1);
    }
    ~Bench() {
        // The service stops before its download directory is removed. The error_code overload
        // keeps a failed removal from throwing out of the destructor.
        client.stop_service();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    RESULT_CODE round_trip() {
        client.service_user_get_list();
        return callback.wait_for(++finals);
    }
    // Only queues the download and returns its id, which cancel_request needs. Waiting for the
    // final result is left to the caller.
    int download() {
        return client.service_doc_download(BoxHandle(BOX_TYPE_USER, "1", ""), IMAGE_TYPE_PDF, "big",
                                           1);
    }
};

void cancel_while_waiting(Bench& b, int rounds) {
    std::vector<double> cancel, trip;
    // With a 10 s interval and a job that stays "running", the worker is sitting in its wait when
    // the cancel comes. A time far below 10,000 ms shows that the wait was cut short.
    b.client.set_download_check_interval_msec(10000);
    b.emu.device().set_download_start_status("running");
    for (int r = 0; r < rounds; ++r) {
        int id;
        {
            // The waiter exists before the download is queued, so the log line cannot slip past
            // it. The awaited text contains the interval and must change together with the value
            // set above. The scope ends the waiter before timing starts.
            testing::LogWaiter waiting;
            id = b.download();
            waiting.wait_for("STEP.2 - wait[10000]msec");
        }
        const auto t0 = Clock::now();
        b.client.cancel_request(id);
        b.callback.wait_for(++b.finals);
        cancel.push_back(ms_since(t0));
        const auto t1 = Clock::now();
        b.round_trip();
        trip.push_back(ms_since(t1));
    }
    std::printf("cancel while waiting: %.3f ms median (user-list round trip %.3f ms), %d rounds\n",
                median(cancel), median(trip), rounds);
}

// The last script entry is "finish" and the ones before it "running": 20 polls make 19 plus 1. At
// least one poll is required, because polls - 1 becomes an unsigned size and the minimum and
// maximum below need a gap to read.
void poll_spacing(Bench& b, unsigned int interval, int polls) {
    b.client.set_download_check_interval_msec(interval);
    b.emu.device().set_download_start_status("running");
    std::vector<std::string> script(static_cast<std::size_t>(polls - 1), "running");
    script.push_back("finish");
    b.emu.device().set_job_script(script);
    b.emu.device().set_download_size(1000);
    // Clearing the recorder leaves just this download's requests to be measured.
    b.emu.recorder().clear();
    b.download();
    b.callback.wait_for(++b.finals);
    std::vector<double> gaps;
    Clock::time_point previous{};
    for (const auto& record : b.emu.requests()) {
        if (record.method != "download" && record.method != "getDownloadStatus") continue;
        // The download request only sets the starting point; each status poll adds the gap since
        // the request before it. A download at 0 ms with polls at 50 and 101 ms gives gaps of 50
        // and 51.
        if (record.method == "getDownloadStatus") {
            gaps.push_back(
                std::chrono::duration<double, std::milli>(record.received_at - previous).count());
        }
        previous = record.received_at;
    }
    std::printf("poll spacing at %u ms: median %.2f ms (%+.2f), min %.2f, max %.2f, %zu polls\n",
                interval, median(gaps), median(gaps) - interval,
                *std::min_element(gaps.begin(), gaps.end()),
                *std::max_element(gaps.begin(), gaps.end()), gaps.size());
}

// One whole download through the client; with a queued window, the calling
// thread is the main loop that dispatches.
double client_download(Bench& b, bool queued) {
    b.client.set_download_check_interval_msec(10);
    b.emu.device().set_download_start_status("running");
    b.emu.device().set_job_script({"finish"});
    const auto t0 = Clock::now();
    if (!queued) {
        b.download();
        b.callback.wait_for(++b.finals);
        return ms_since(t0);
    }
    bool done = false;
    // The handler runs inside wait_and_dispatch on this same thread, so a plain bool is enough.
    // The last argument carries the result's address as an integer.
    QueuedResultWindow window([&](unsigned int, std::uintptr_t, std::intptr_t l) {
        if (reinterpret_cast<const ResultInfo*>(l)->get_service_id() !=
            SERVICE_ID_DOWNLOAD_PROGRESS)
            done = true;
    });
    Callback through_window(&window);
    b.client.set_callback(through_window);
    // This result goes to the window and not to b.callback, so b.finals is deliberately left alone
    // here.
    b.download();
    while (!done) window.wait_and_dispatch(-1);
    const double took = ms_since(t0);
    // The counting callback goes back in place before the local window and its callback are
    // destroyed, and later waits depend on it.
    b.client.set_callback(b.callback);
    return took;
}

// `curl -o` of the same file into the same directory: a job of the device
// is left in "finish" while the client's worker waits a long interval.
double curl_download(Bench& b) {
    b.client.set_download_check_interval_msec(600000);
    b.emu.device().set_download_start_status("finish");
    // The job count taken before the request tells whether a new job appeared, whose path is then
    // read from the back of the list.
    const std::size_t before = b.emu.device().download_jobs().size();
    testing::LogWaiter waiting;
    const int id = b.download();
    waiting.wait_for("STEP.2 - wait[600000]msec");
    auto jobs = b.emu.device().download_jobs();
    // The value stays -1 when no new job is found or curl exits with an error.
    double took = -1;
    if (jobs.size() > before) {
        const std::string url = "http://" + b.emu.address() + jobs.back().path;
        const std::string command = "curl -s -o " + b.dir + "/curl.out " + url;
        const auto t0 = Clock::now();
        if (std::system(command.c_str()) == 0) took = ms_since(t0);
    }
    // The client's own request is still waiting, so it is cancelled and its final result counted
    // before the next measurement. The time was taken earlier and does not include this.
    b.client.cancel_request(id);
    b.callback.wait_for(++b.finals);
    return took;
}

// The shift turns MiB into bytes: 256 << 20 is 268,435,456. Ratios are curl time over client time
// within one round, so slowness that affects a whole round largely cancels out; 200 ms against 250
// ms gives 0.8, and above 1 the client is faster.
void large_download(Bench& b, int rounds, std::uint64_t mib) {
    b.emu.device().set_download_size(mib << 20);
    std::vector<double> callback, queued, curl, r_callback, r_queued;
    for (int r = 0; r < rounds; ++r) {
        const double c = curl_download(b);
        const double a = client_download(b, false);
        const double q = client_download(b, true);
        curl.push_back(c);
        callback.push_back(a);
        queued.push_back(q);
        r_callback.push_back(c / a);
        r_queued.push_back(c / q);
    }
    std::printf(
        "%llu MiB download: curl -o %.1f ms, Callback %.1f ms (%.3fx), "
        "QueuedResultWindow %.1f ms (%.3fx), %d rounds\n",
        static_cast<unsigned long long>(mib), median(curl), median(callback), median(r_callback),
        median(queued), median(r_queued), rounds);
}

int spin_usec = tarnwick::worker_spin::kDefaultIdleSpinUsec;

void round_trips(Bench& b, int rounds, int per_round) {
    tarnwick::bench::BareCurlPost bare(b.emu.endpoint(), kNamespace);
    std::vector<double> with_spin, without_spin, curl, r_spin, r_nospin;
    std::vector<double> cpu_spin, cpu_nospin, cpu_curl, spin_found, spin_us;
    for (int r = 0; r < rounds; ++r) {
        // Times per_round calls and stores microseconds per call: 60 ms for 300 calls is 200 us
        // each. The CPU clock is read outside the wall-clock span, so reading it adds nothing to
        // the wall time.
        auto run = [&](const std::function<void()>& one, double& wall, double& cpu) {
            const double c0 = cpu_seconds();
            const auto t0 = Clock::now();
            for (int i = 0; i < per_round; ++i) one();
            wall = ms_since(t0) * 1000.0 / per_round;  // us per request
            cpu = (cpu_seconds() - c0) * 1e6 / per_round;
        };
        double w_curl, c_curl, w_spin, c_spin, w_nospin, c_nospin;
        run([&] { bare.post(); }, w_curl, c_curl);
        tarnwick::worker_spin::set_idle_spin_usec(spin_usec);
        // Resetting here and reading the stats right after the run confines them to the rounds
        // made with the spin on.
        tarnwick::worker_spin::reset_stats();
        run([&] { b.round_trip(); }, w_spin, c_spin);
        const tarnwick::worker_spin::Stats st = tarnwick::worker_spin::stats();
        // A run without spins gives 0 instead of dividing by zero. Otherwise 270 finds in 300
        // spins is 90%, and 6,000,000 ns over 300 spins is 20 us each.
        spin_found.push_back(st.spins ? 100.0 * st.found_work / st.spins : 0);
        spin_us.push_back(st.spins ? st.nanoseconds / 1000.0 / st.spins : 0);
        tarnwick::worker_spin::set_idle_spin_usec(0);
        run([&] { b.round_trip(); }, w_nospin, c_nospin);
        curl.push_back(w_curl);
        with_spin.push_back(w_spin);
        without_spin.push_back(w_nospin);
        r_spin.push_back(w_curl / w_spin);
        r_nospin.push_back(w_curl / w_nospin);
        cpu_curl.push_back(c_curl);
        cpu_spin.push_back(c_spin);
        cpu_nospin.push_back(c_nospin);
    }
    // Puts back the default, not the command-line value, so the measurements that follow do not
    // depend on that argument.
    tarnwick::worker_spin::set_idle_spin_usec(tarnwick::worker_spin::kDefaultIdleSpinUsec);
    std::printf(
        "user-list round trip: bare curl %.1f us; client %.1f us (%.3fx) with a %d us "
        "idle spin, %.1f us (%.3fx) without; %d rounds of %d\n",
        median(curl), median(with_spin), median(r_spin), spin_usec, median(without_spin),
        median(r_nospin), rounds, per_round);
    std::printf("idle spin: %.1f us per spin on average, %.0f%% of spins found the next request\n",
                median(spin_us), median(spin_found));
    // These ratios are client over curl, the reverse of the wall-time ratios, so above 1 the
    // client uses more CPU. They are also ratios of medians, not medians of per-round ratios.
    std::printf(
        "CPU per request (process, emulator included): bare curl %.1f us; client %.1f us "
        "(%.2fx) with the spin, %.1f us (%.2fx) without\n",
        median(cpu_curl), median(cpu_spin), median(cpu_spin) / median(cpu_curl), median(cpu_nospin),
        median(cpu_nospin) / median(cpu_curl));
}

}  // namespace

int main(int argc, char** argv) {
    // At least one round is kept, even for text that atoi reads as 0, so the medians have data.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::uint64_t mib = argc > 2 ? static_cast<std::uint64_t>(std::atoi(argv[2])) : 256;
    if (argc > 3) spin_usec = std::max(0, std::atoi(argv[3]));
    Bench b;
    round_trips(b, rounds, 300);
    cancel_while_waiting(b, rounds * 3);
    // Each call sets the interval it needs on the shared bench. The longer interval gets fewer
    // polls, since five of them already take about 5 s.
    poll_spacing(b, 50, 20);
    poll_spacing(b, 1000, 5);
    large_download(b, rounds, mib);
    return 0;
}
