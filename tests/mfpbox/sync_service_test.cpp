// watch as a service: its metrics scraped and read by a Prometheus text
// parser, systemd's readiness, status and watchdog datagrams, and the time
// on each line of standard error.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "mfpbox_fixture.h"
#include "support/child_process.h"
#include "sync/service_notifier.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using tarnwick::testing::ChildOptions;
using tarnwick::testing::ChildProcess;

// Scrapes url and reads it with prometheus_client's own parser: every
// sample as {"name", "labels", "value"}.
nlohmann::json scrape(const std::string& url) {
    // Labels come out as one object per sample, so callers can look them up by key. Text the
    // parser rejects raises in Python, which ends the script with a non-zero status.
    const std::string script =
        "import json, sys, urllib.request\n"
        "from prometheus_client.parser import text_string_to_metric_families\n"
        "text = urllib.request.urlopen(sys.argv[1], timeout=10).read().decode()\n"
        "print(json.dumps([{'name': s.name, 'labels': s.labels, 'value': s.value}\n"
        "                  for f in text_string_to_metric_families(text) for s in f.samples]))\n";
    tarnwick::testing::ChildOptions o;
    o.argv = {"/usr/bin/python3", "-c", script, url};
    const auto run = tarnwick::testing::run_program(o);
    // Not an ASSERT, which cannot be used in a function that returns a value. After a failed run
    // with no output the parse below gets "[]", so the test goes on to report each sample as
    // absent instead of stopping on a parse exception.
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    return nlohmann::json::parse(run.out.empty() ? "[]" : run.out);
}

// The labels given are those that must match; a sample may carry more. The first match in scrape
// order wins. With none, the test is marked failed and goes on with -1.
double sample(const nlohmann::json& samples, const std::string& name,
              const nlohmann::json& labels) {
    for (const auto& s : samples) {
        if (s["name"] != name) continue;
        bool match = true;
        for (const auto& [key, value] : labels.items()) match = match && s["labels"][key] == value;
        if (match) return s["value"].get<double>();
    }
    ADD_FAILURE() << "no sample " << name << " " << labels.dump();
    return -1;
}

class WatchServiceTest : public MfpboxTest {
  protected:
    ChildOptions watch(std::vector<std::string> extra) const {
        ChildOptions o;
        o.argv = {MFPBOX_PATH, "-d",  emulator_.address(), "watch",
                  "--type",    "png", "--interval",        "0.2"};
        o.argv.insert(o.argv.end(), extra.begin(), extra.end());
        o.argv.push_back("user/10");
        o.argv.push_back(dir().string());
        o.env = base_environment();
        return o;
    }
    fs::path dir() const { return scratch_ / "scans"; }
    void add(const std::string& name, std::uint64_t bytes) {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.download_size = bytes;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "10", doc));
    }
    // Lines read here are used up, so two calls in a row need two separate lines. The 30 seconds
    // are for each line, not for the whole search.
    static bool line_with(ChildProcess& child, const std::string& text) {
        for (;;) {
            const std::optional<std::string> line = child.read_line(seconds(30));
            if (!line) return false;
            if (line->find(text) != std::string::npos) return true;
        }
    }
    static void terminate(ChildProcess& child) {
        child.send_signal(SIGTERM);
        // A failed ASSERT leaves only this helper, not the test that called it.
        const std::optional<int> status = child.wait(seconds(10));
        ASSERT_TRUE(status) << "still running after SIGTERM";
        EXPECT_EQ(*status, 0) << child.err();
    }
};

TEST_F(WatchServiceTest, MetricsCountWhatWasStoredAndReadAsPrometheusText) {
    add("one", 2000);
    add("two", 3000);
    // Port 0 lets the system choose a free port, so the address has to be read back from standard
    // error.
    ChildProcess child(watch({"--metrics", "127.0.0.1:0"}));
    // Waiting for the line's end as well keeps the address from being read half written.
    ASSERT_TRUE(child.read_until(
        [](const ChildProcess& c) { return c.err().find("/metrics\n") != std::string::npos; },
        seconds(30)))
        << child.err();
    std::smatch found;
    // The match results point into this string, so it has to be a named copy that outlives them.
    const std::string err = child.err();
    ASSERT_TRUE(std::regex_search(err, found, std::regex("metrics on (http://\\S+/metrics)")));
    const std::string url = found[1];
    ASSERT_TRUE(line_with(child, "new user/10"));
    ASSERT_TRUE(line_with(child, "new user/10"));
    // Counted once the pass that stored them has ended: the next one is seen.
    const std::size_t seen = emulator_.request_count();
    ASSERT_TRUE(emulator_.wait_for_request(seen + 2, seconds(30)));

    // All figures come from this one scrape: the watch keeps making passes, so a second scrape
    // could give a higher count than the one compared with it.
    const nlohmann::json samples = scrape(url);
    const std::string device = emulator_.address();
    EXPECT_EQ(
        sample(samples, "mfpbox_documents_stored_total", {{"device", device}, {"box", "user/10"}}),
        2);
    // The expected sum is taken from the files on disk. Names with a leading dot, such as the
    // ledger's .mfpbox-sync.db, are not documents and are left out.
    std::uint64_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir())) {
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') bytes += e.file_size();
    }
    EXPECT_EQ(sample(samples, "mfpbox_bytes_stored_total", {{"device", device}}), bytes);
    const double passes = sample(samples, "mfpbox_passes_total", {{"device", device}});
    EXPECT_GE(passes, 1);
    EXPECT_EQ(sample(samples, "mfpbox_device_up", {{"device", device}}), 1);
    EXPECT_GT(sample(samples, "mfpbox_last_success_timestamp_seconds", {{"device", device}}),
              1.7e9);
    EXPECT_EQ(sample(samples, "mfpbox_pass_duration_seconds_count", {{"device", device}}), passes);
    // Histogram buckets are cumulative, so the +Inf one holds every observation and must equal the
    // count, one for each pass.
    EXPECT_EQ(sample(samples, "mfpbox_pass_duration_seconds_bucket",
                     {{"device", device}, {"le", "+Inf"}}),
              passes);
    terminate(child);
    // Lines on standard error carry their time outside the journal.
    EXPECT_TRUE(std::regex_search(
        child.err(), std::regex("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d "
                                "mfpbox: watch: metrics on")))
        << child.err();

    // Listening beyond loopback is refused at start. Had the watch run on, wait would give no
    // status and the next check would fail.
    ChildProcess remote(watch({"--metrics", "0.0.0.0:0"}));
    const std::optional<int> refused = remote.wait(seconds(30));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, 64);
    EXPECT_NE(remote.err().find("give --allow-remote"), std::string::npos) << remote.err();
}

// A datagram socket stands for systemd: READY=1 once watching, STATUS= with
// what was stored, WATCHDOG=1 again and again while the loop runs.
TEST_F(WatchServiceTest, SystemdHearsReadyStatusAndTheWatchdog) {
    const std::string path = (scratch_ / "notify").string();
    const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because copy writes no terminator: the last zero is the one left from
    // address{}.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    // Bound before the child starts, so that its first datagram has somewhere to go.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Without a receive timeout a silent child would hang the test; with it recv returns -1 after
    // 5 s.
    timeval wait{5, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    add("one", 2000);
    ChildOptions o = watch({});
    (*o.env)["NOTIFY_SOCKET"] = path;
    (*o.env)["WATCHDOG_USEC"] = "200000";
    ChildProcess child(o);
    std::vector<std::string> heard;
    int watchdog = 0;
    bool stored = false;
    // Both conditions are needed since the watchdog may be heard three times before the document
    // is stored, or the other way round.
    while (watchdog < 3 || !stored) {
        char buffer[4096];
        const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << "nothing more came; heard so far: " << heard.size();
        // One recv takes one whole datagram, which is why an exact comparison with "WATCHDOG=1"
        // works.
        heard.emplace_back(buffer, static_cast<std::size_t>(n));
        watchdog += heard.back() == "WATCHDOG=1";
        stored = stored || heard.back().find("1 document(s) stored") != std::string::npos;
    }
    // The child may still notify after this; it must end with 0 even with nobody listening.
    close(sock);
    EXPECT_EQ(heard.front().rfind("READY=1\nSTATUS=watching", 0), 0u) << heard.front();
    terminate(child);
}

// journald stamps its lines itself: JOURNAL_STREAM naming standard error
// (its device and inode) leaves the time out, any other value keeps it.
TEST(LineStamp, LeftToTheJournalOnlyWhenStandardErrorIsIt) {
    struct stat st {};
    ASSERT_EQ(fstat(STDERR_FILENO, &st), 0);
    const std::string own = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    // With device 26 and inode 7, "26:7" leaves the stamp out and "26:1" keeps it, so the device
    // alone is not enough. The empty string stands for an unset variable.
    for (const auto& [stream, stamped] : std::vector<std::pair<std::string, bool>>{
             {own, false}, {std::to_string(st.st_dev) + ":1", true}, {"", true}}) {
        SCOPED_TRACE(stream);
        if (stream.empty()) {
            unsetenv("JOURNAL_STREAM");
        } else {
            setenv("JOURNAL_STREAM", stream.c_str(), 1);
        }
        EXPECT_EQ(!sync::line_stamp().empty(), stamped);
    }
    // The environment belongs to the whole process, so the last value must not reach later tests.
    unsetenv("JOURNAL_STREAM");
}

}  // namespace
}  // namespace mfpbox::testing
