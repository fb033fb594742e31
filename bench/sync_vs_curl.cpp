// mfpbox sync against four hand-written curl flows that poll at once, and
// against the library's own loop with the same schedule, in one run, as
// medians of interleaved rounds (the machine is shared). The device is the
// emulator with its demonstration data and 100 generated documents in user
// box 100 (as `mfp-emulator --documents 100`); every side stores each page
// of the box as PNG.
//
//   1. the device has each file ready at once: sync --jobs 4 against four
//      shell flows of curl (download, getDownloadStatus until "finish", the
//      file's GET, finishDownload, per page), wall and CPU time; the library
//      loop (four clients, SyncClient, adaptive polling at sync's 100 ms
//      interval) is the floor sync's own work stands on.
//   2. the device prepares each file 300 ms (`--prepare-ms 300`), on the
//      first DOCS documents only (copied to user box 101), so that a round
//      stays short: wall and the device's status polls of sync, the curl
//      flows and the library loop on the adaptive and the fixed schedule.
//
// Status polls are counted from the device's own record of its jobs.
//
//   bench_sync_vs_curl [ROUNDS [DOCS]]     (default 3 12; Release build)
//   bench_sync_vs_curl --loop ADDRESS BOX LIST DIR adaptive|fixed
//       (the library loop, run as a child so that its CPU time is its own)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <spawn.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mfpemu/emulator.h"
#include "tarnwick/client.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kJobs = 4;
constexpr unsigned int kIntervalMsec = 100;  // sync's own check interval
constexpr const char* kNamespace = "http://www.example.com/mfp/boxservice";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Run {
    int status = -1;
    double seconds = 0;
    double cpu = 0;  // user + system of the child and what it waited for
};

double cpu_of(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Children started at once, waited for together.
Run run_all(const std::vector<std::vector<std::string>>& commands) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (const auto& argv : commands) pids.push_back(spawn(argv));
    Run run;
    run.status = 0;
    for (pid_t pid : pids) {
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            run.status = 1;
        }
        run.cpu += cpu_of(usage);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// The flow a user's script runs, one page after the other, polling at once.
const char* const kFlow = R"(#!/bin/sh
# flow.sh LIST OUT ENDPOINT FILE_BASE BOX
list=$1 out=$2 ep=$3 base=$4 box=$5
post() {
  curl -s -H 'Content-Type: text/xml; charset=utf-8' -H "SOAPAction: \"$1\"" \
    --data-binary "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><m:$1 xmlns:m=\"http://www.example.com/mfp/boxservice\"><UserName></UserName><UserPassword></UserPassword>$2</m:$1></SOAP-ENV:Body></SOAP-ENV:Envelope>" "$ep"
}
while read doc page; do
  a=$(post download "<DownloadType>download</DownloadType><BoxKind>user_box</BoxKind><BoxNumber>$box</BoxNumber><BoxPassword></BoxPassword><ImageType>PNG</ImageType><DocumentName>$doc</DocumentName><PageNo>$page</PageNo>")
  id=$(echo "$a" | sed -n 's/.*<JobID>\([0-9]*\)<\/JobID>.*/\1/p')
  [ -n "$id" ] || exit 1
  while :; do
    s=$(post getDownloadStatus "<JobID>$id</JobID>")
    case "$s" in
      *'<JobStatus>finish</JobStatus>'*) break ;;
      *'<JobStatus>running</JobStatus>'*) ;;
      *) exit 1 ;;
    esac
  done
  path=$(echo "$s" | sed -n 's/.*<PATH>\([^<]*\)<\/PATH>.*/\1/p')
  curl -s -f -o "$out/${doc}_$page.png" "$base$path" || exit 1
  post finishDownload "<JobID>$id</JobID><JobResult>finish</JobResult>" >/dev/null || exit 1
done < "$list"
)";

// "doc page" lines of every page of a box.
std::vector<std::string> pages_of(const mfpemu::Emulator& emulator, const std::string& box) {
    std::vector<std::string> out;
    auto& device = const_cast<mfpemu::Emulator&>(emulator).device();
    for (const mfpemu::Document& d : device.documents(mfpemu::BoxKind::User, box)) {
        for (std::uint32_t p = 1; p <= d.page_count; ++p) {
            out.push_back(d.name + " " + std::to_string(p));
        }
    }
    return out;
}

void write_lines(const fs::path& path, const std::vector<std::string>& lines, std::size_t from,
                 std::size_t step) {
    std::ofstream out(path);
    for (std::size_t i = from; i < lines.size(); i += step) out << lines[i] << '\n';
}

// The device's status polls of the jobs started since `from` jobs.
std::size_t polls_since(mfpemu::Emulator& emulator, std::size_t from) {
    std::size_t n = 0;
    const auto jobs = emulator.device().download_jobs();
    for (std::size_t i = from; i < jobs.size(); ++i) n += jobs[i].polls;
    return n;
}

struct Sides {
    mfpemu::Emulator& emulator;
    fs::path root;
    std::string box;
    std::vector<std::string> pages;

    Run curl_flows(const std::string& tag) {
        const fs::path dir = root / ("curl-" + tag);
        fs::create_directories(dir);
        std::vector<std::vector<std::string>> flows;
        for (int j = 0; j < kJobs; ++j) {
            const fs::path list = root / ("list-" + std::to_string(j));
            write_lines(list, pages, static_cast<std::size_t>(j), kJobs);
            flows.push_back({"/bin/sh", (root / "flow.sh").string(), list.string(), dir.string(),
                             emulator.endpoint(), emulator.file_url(""), box});
        }
        return run_all(flows);
    }
    Run sync(const std::string& tag) {
        return run_all(
            {{MFPBOX_PATH, "-d", emulator.address(), "-q", "sync", "--type", "png", "--jobs",
              std::to_string(kJobs), "user/" + box, (root / ("sync-" + tag)).string()}});
    }
    Run loop(const std::string& tag, const char* schedule) {
        const fs::path list = root / "list-all";
        write_lines(list, pages, 0, 1);
        const fs::path dir = root / ("loop-" + tag);
        fs::create_directories(dir);
        return run_all({{"/proc/self/exe", "--loop", emulator.address(), box, list.string(),
                         dir.string(), schedule}});
    }
};

// The library's own loop: four clients on four threads taking pages from
// one list, each waited for with SyncClient, on the given schedule at sync's
// interval.
int library_loop(char** argv) {
    const std::string address = argv[2], box = argv[3];
    std::vector<std::pair<std::string, unsigned int>> pages;
    {
        std::ifstream in(argv[4]);
        std::string doc;
        unsigned int page = 0;
        while (in >> doc >> page) pages.emplace_back(doc, page);
    }
    const std::string dir = argv[5];
    const bool adaptive = std::string(argv[6]) == "adaptive";
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int j = 0; j < kJobs; ++j) {
        threads.emplace_back([&] {
            tarnwick::MfpSoapClient client;
            client.set_server(address.c_str(), false);
            client.set_soap_namespace(kNamespace);
            client.set_download_dir(dir.c_str());
            client.set_download_check_interval_msec(kIntervalMsec);
            client.set_download_poll_schedule(adaptive ? tarnwick::DOWNLOAD_POLL_SCHEDULE_ADAPTIVE
                                                       : tarnwick::DOWNLOAD_POLL_SCHEDULE_FIXED);
            client.start_service(1);
            tarnwick::SyncClient sync(client);
            const tarnwick::BoxHandle handle(tarnwick::BOX_TYPE_USER, box.c_str(), "");
            for (std::size_t i = next++; i < pages.size(); i = next++) {
                auto result = sync.call([&](tarnwick::MfpSoapClient& c) {
                    return c.service_doc_download(handle, tarnwick::IMAGE_TYPE_PNG,
                                                  pages[i].first.c_str(), pages[i].second);
                });
                if (!result || result->get_result_code() != tarnwick::RESULT_CODE_SUCCESS) ++failed;
            }
            client.stop_service();
        });
    }
    for (std::thread& t : threads) t.join();
    return failed == 0 ? 0 : 1;
}

struct Figures {
    std::vector<double> wall, cpu, polls;
    void add(const Run& r, double p) {
        wall.push_back(r.seconds);
        cpu.push_back(r.cpu);
        polls.push_back(p);
    }
};

bool check(const char* name, const Run& r) {
    if (r.status == 0) return true;
    std::fprintf(stderr, "%s failed\n", name);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 6 && std::string(argv[1]) == "--loop") return library_loop(argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::size_t docs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 12;
    const fs::path root =
        fs::temp_directory_path() / ("bench-sync-vs-curl-" + std::to_string(getpid()));
    fs::create_directories(root);
    { std::ofstream(root / "flow.sh") << kFlow; }

    mfpemu::EmulatorOptions options;
    options.demo = true;
    options.bulk_documents = 100;
    options.record = mfpemu::RecordLimit{0, 0};  // the jobs' own record counts the polls
    mfpemu::Emulator emulator(options);
    // The slow phase's box: the first documents of box 100.
    mfpemu::Box slow_box;
    slow_box.number = "101";
    emulator.device().add_box(slow_box);
    const auto all = emulator.device().documents(mfpemu::BoxKind::User, mfpemu::kBulkBoxNumber);
    for (std::size_t i = 0; i < docs && i < all.size(); ++i) {
        emulator.device().add_document(mfpemu::BoxKind::User, "101", all[i]);
    }

    Sides fast{emulator, root, mfpemu::kBulkBoxNumber, {}};
    fast.pages = pages_of(emulator, fast.box);
    Sides slow{emulator, root, "101", {}};
    slow.pages = pages_of(emulator, slow.box);
    std::printf("fast phase: %zu pages of user box 100; slow phase: %zu pages of %zu documents\n",
                fast.pages.size(), slow.pages.size(), docs);

    Figures f_curl, f_sync, f_loop, s_curl, s_sync, s_loop, s_fixed;
    for (int round = 0; round < rounds; ++round) {
        const std::string tag = std::to_string(round);
        emulator.device().set_prepare_time(std::chrono::milliseconds(0));
        std::size_t mark = emulator.device().download_jobs().size();
        const Run c = fast.curl_flows("f" + tag);
        f_curl.add(c, static_cast<double>(polls_since(emulator, mark)));
        mark = emulator.device().download_jobs().size();
        const Run s = fast.sync("f" + tag);
        f_sync.add(s, static_cast<double>(polls_since(emulator, mark)));
        mark = emulator.device().download_jobs().size();
        const Run l = fast.loop("f" + tag, "adaptive");
        f_loop.add(l, static_cast<double>(polls_since(emulator, mark)));
        if (!check("curl flows", c) || !check("sync", s) || !check("library loop", l)) return 1;
        std::printf(
            "round %d ready at once: curl %.2f s (cpu %.2f s), sync %.2f s (cpu %.2f s), "
            "loop %.2f s (cpu %.2f s)\n",
            round + 1, c.seconds, c.cpu, s.seconds, s.cpu, l.seconds, l.cpu);

        emulator.device().set_prepare_time(std::chrono::milliseconds(300));
        mark = emulator.device().download_jobs().size();
        const Run sc = slow.curl_flows("s" + tag);
        s_curl.add(sc, static_cast<double>(polls_since(emulator, mark)));
        mark = emulator.device().download_jobs().size();
        const Run ss = slow.sync("s" + tag);
        s_sync.add(ss, static_cast<double>(polls_since(emulator, mark)));
        mark = emulator.device().download_jobs().size();
        const Run sl = slow.loop("s" + tag, "adaptive");
        s_loop.add(sl, static_cast<double>(polls_since(emulator, mark)));
        mark = emulator.device().download_jobs().size();
        const Run sf = slow.loop("x" + tag, "fixed");
        s_fixed.add(sf, static_cast<double>(polls_since(emulator, mark)));
        if (!check("slow curl flows", sc) || !check("slow sync", ss) ||
            !check("slow library loop", sl) || !check("slow fixed loop", sf)) {
            return 1;
        }
        std::printf(
            "round %d prepare 300 ms: curl %.2f s %.0f polls, sync %.2f s %.0f polls, "
            "loop adaptive %.2f s %.0f polls, loop fixed %.2f s %.0f polls\n",
            round + 1, sc.seconds, s_curl.polls.back(), ss.seconds, s_sync.polls.back(), sl.seconds,
            s_loop.polls.back(), sf.seconds, s_fixed.polls.back());
        std::fflush(stdout);
        fs::remove_all(root / ("curl-f" + tag));
        fs::remove_all(root / ("sync-f" + tag));
        fs::remove_all(root / ("loop-f" + tag));
    }
    fs::remove_all(root);

    auto ratios = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> r;
        for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
        return median(r);
    };
    std::printf("\nready at once (%zu pages, --jobs %d):\n", fast.pages.size(), kJobs);
    std::printf("  sync vs curl flows, wall (rate ratio): %.2fx (goal >= 1.0x)\n",
                ratios(f_curl.wall, f_sync.wall));
    std::printf("  sync CPU / curl flows CPU:             %.2f (goal < 1)\n",
                ratios(f_sync.cpu, f_curl.cpu));
    std::printf("  sync vs library loop, wall: %+.1f%% (sync's own work on the same schedule)\n",
                (ratios(f_sync.wall, f_loop.wall) - 1) * 100);
    std::printf(
        "  floor: library loop vs curl flows, wall %.2fx; polls per page: sync %.2f, "
        "curl %.2f\n",
        ratios(f_curl.wall, f_loop.wall),
        median(f_sync.polls) / static_cast<double>(fast.pages.size()),
        median(f_curl.polls) / static_cast<double>(fast.pages.size()));
    std::printf("prepare 300 ms (%zu pages):\n", slow.pages.size());
    std::printf("  wall: sync %.2f s, curl flows %.2f s, loop adaptive %.2f s, loop fixed %.2f s\n",
                median(s_sync.wall), median(s_curl.wall), median(s_loop.wall),
                median(s_fixed.wall));
    std::printf("  polls: sync %.0f, curl flows %.0f, loop adaptive %.0f, loop fixed %.0f\n",
                median(s_sync.polls), median(s_curl.polls), median(s_loop.polls),
                median(s_fixed.polls));
    std::printf(
        "  adaptive polls vs the fixed schedule: sync %.2fx, library loop %.2fx "
        "(goal <= 1.5x)\n",
        ratios(s_sync.polls, s_fixed.polls), ratios(s_loop.polls, s_fixed.polls));
    return 0;
}
