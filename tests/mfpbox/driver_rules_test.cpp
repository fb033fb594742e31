// The rules of mfpbox's device driver, each through the three front ends
// that drive the device with it: a command, sync, and serve's API. Every row
// runs mfpbox as a child against the emulator of this process.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "mfpbox_fixture.h"
#include "serve_child.h"

namespace mfpbox::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

enum class FrontEnd { kCommand, kSync, kServe };

// Memory a front end may take beyond what it takes for a small page (the
// anchor, measured in the same test, so that the sanitizers' own share
// counts in both), whatever the device sends: a few pieces of a transfer.
constexpr long kBoundedGrowthKib = 64 * 1024;
// How long a stopped front end may take to end: the rule is one second; the
// bound leaves room for a loaded machine and stays below any wait of five
// seconds or more that a missing rule would make.
constexpr auto kStopBound = std::chrono::milliseconds(3000);

// The largest resident size of a running process so far (VmHWM, KiB).
long peak_kib_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DriverRulesTest : public MfpboxTest, public ::testing::WithParamInterface<FrontEnd> {
  protected:
    // mfpbox with global options, then the command of the row's front end.
    std::vector<std::string> args(std::vector<std::string> global,
                                  const std::vector<std::string>& command) const {
        std::vector<std::string> all{"-d", emulator_.address()};
        all.insert(all.end(), global.begin(), global.end());
        all.insert(all.end(), command.begin(), command.end());
        return all;
    }
    RunResult run_args(const std::vector<std::string>& all) const {
        RunOptions options;
        options.args = all;
        options.timeout = std::chrono::seconds(40);
        return run_piped(options);
    }
    // mfpbox run to its end under GNU time, which reports the program's own
    // peak resident size (a child of this test would count the test's pages
    // it inherited before exec) in peak_kib.
    RunResult run_measured(const std::vector<std::string>& all, long& peak_kib) const {
        const std::string report = (scratch_ / "peak.txt").string();
        tarnwick::testing::ChildOptions options;
        options.argv = {"/usr/bin/time", "-o", report, "-f", "%M", MFPBOX_PATH};
        options.argv.insert(options.argv.end(), all.begin(), all.end());
        options.env = base_environment();
        options.new_session = true;
        tarnwick::testing::ChildProcess child(options);
        RunResult r;
        // A gibibyte through a sanitizer build on a busy machine: bounded well
        // below ctest's limit, not a measure of speed.
        const std::optional<int> status = child.wait_or_kill(std::chrono::seconds(100));
        r.timed_out = !status;
        r.exit_code = status.value_or(-1);
        r.out = child.out();
        r.err = child.err();
        std::ifstream in(report);
        peak_kib = -1;
        in >> peak_kib;
        return r;
    }
    std::string out_dir() const {
        const fs::path dir = scratch_ / "out";
        fs::create_directories(dir);
        return dir.string();
    }
    // The front end's peak resident size after fetching one small page (sync:
    // with the box's other documents, as pictures, which need no joining): the
    // anchor of the memory rows (KiB).
    long anchor_kib(ServeChild* serve) {
        add_sized_document("small", 4096, 1);
        if (serve != nullptr) {
            const json status = job_on(*serve, {{"box", "user/1"}, {"name", "small"}, {"page", 1}});
            EXPECT_EQ(status["state"], "done") << status;
            return peak_kib_of(serve->child().pid());
        }
        const fs::path dir = scratch_ / "anchor";
        fs::create_directories(dir);
        long peak_kib = -1;
        const RunResult r = run_measured(
            GetParam() == FrontEnd::kCommand
                ? args({}, {"get", "user/1", "small", "--page", "1", "-o", dir.string()})
                : args({}, {"sync", "--type", "png", "user/1", dir.string()}),
            peak_kib);
        EXPECT_EQ(r.exit_code, 0) << shown(r);
        return peak_kib;
    }
    // Starts a job for the document on serve and waits for its end.
    static json job_on(ServeChild& serve, const json& request) {
        const auto started = serve.post("/api/jobs", request);
        if (!started || started->status != 202) return json{{"state", "not started"}};
        return serve.job_end("/api/jobs/" +
                             std::to_string(json::parse(started->body)["job"].get<int>()));
    }
};

TEST_P(DriverRulesTest, ADocumentOfFourBillionPagesIsRefusedClearlyAndAtOnce) {
    const auto add_huge = [this] {
        mfpemu::Document doc = mfpemu::Document::named("huge");
        doc.page_count = 4000000000u;
        doc.download_size = 1000;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1", doc));
    };
    const std::string out = out_dir();
    std::string said;
    long anchor = -1;
    long peak_kib = -1;
    if (GetParam() == FrontEnd::kServe) {
        ServeChild serve(args({}, {"serve"}));
        ASSERT_TRUE(serve.started()) << serve.child().err();
        anchor = anchor_kib(&serve);
        add_huge();
        const json status = job_on(serve, {{"box", "user/1"}, {"name", "huge"}});
        EXPECT_EQ(status["state"], "failed") << status;
        EXPECT_EQ(status["error"]["exit"], 76) << status;
        said = status["error"].value("what", "");
        peak_kib = peak_kib_of(serve.child().pid());
    } else {
        anchor = anchor_kib(nullptr);
        add_huge();
        const RunResult r =
            run_measured(GetParam() == FrontEnd::kCommand
                             ? args({}, {"get", "user/1", "huge", "--all-pages", "-o", out})
                             : args({}, {"sync", "--type", "png", "user/1", out}),
                         peak_kib);
        ASSERT_FALSE(r.timed_out) << shown(r);
        EXPECT_EQ(r.exit_code, 76) << shown(r);
        said = r.err;
    }
    EXPECT_NE(said.find("4000000000 pages"), std::string::npos) << said;
    EXPECT_NE(said.find("10000"), std::string::npos) << said;
    for (const mfpemu::DownloadJob& job : emulator_.device().download_jobs()) {
        EXPECT_NE(job.document, "huge") << "page " << job.page << " was fetched";
    }
    EXPECT_GT(anchor, 0);
    EXPECT_LT(peak_kib - anchor, kBoundedGrowthKib) << peak_kib << " KiB against " << anchor;
}

TEST_P(DriverRulesTest, LogOptionsWriteTheLibrarysLogIntoTheFile) {
    const std::string log = (scratch_ / "mfpbox.log").string();
    const std::vector<std::string> global{"--log", log, "-v"};
    std::string operation;
    if (GetParam() == FrontEnd::kServe) {
        ServeChild serve(args(global, {"serve"}));
        ASSERT_TRUE(serve.started()) << serve.child().err();
        const auto boxes = serve.get("/api/boxes");
        ASSERT_TRUE(boxes);
        EXPECT_EQ(boxes->status, 200) << boxes->body;
        serve.child().send_signal(SIGTERM);
        ASSERT_EQ(serve.child().wait(std::chrono::seconds(20)), 0) << serve.child().err();
        operation = "service_box_get_list()";
    } else {
        const bool command = GetParam() == FrontEnd::kCommand;
        const RunResult r = run_args(command ? args(global, {"users"})
                                             : args(global, {"sync", "user/1", out_dir()}));
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        operation = command ? "service_user_get_list()" : "service_doc_get_list()";
    }
    const std::string written = file_text(log);
    EXPECT_NE(written.find("### SOAP-API: MfpSoapClient::" + operation), std::string::npos)
        << written;
    // -v is INFO: no trace lines.
    EXPECT_EQ(written.find("[FINE ]"), std::string::npos) << written;
}

TEST_P(DriverRulesTest, AStopEndsItWithinASecondWhenTheDeviceNeverAnswers) {
    // The device takes the connection and the request and answers nothing.
    emulator_.arm(mfpemu::Misbehaviour::delayed(std::chrono::seconds(120)), 100);
    Clock::duration took{};
    if (GetParam() == FrontEnd::kServe) {
        ServeChild serve(args({}, {"serve"}));
        ASSERT_TRUE(serve.started()) << serve.child().err();
        std::thread browser([&serve] { serve.get("/api/boxes"); });
        ASSERT_TRUE(emulator_.wait_for_request(1, std::chrono::seconds(20)));
        const Clock::time_point signalled = Clock::now();
        serve.child().send_signal(SIGTERM);
        const std::optional<int> status = serve.child().wait(std::chrono::seconds(30));
        took = Clock::now() - signalled;
        browser.join();
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, 0) << serve.child().err();
    } else {
        const bool command = GetParam() == FrontEnd::kCommand;
        RunOptions options;
        options.args = command ? args({}, {"users"}) : args({}, {"sync", "user/1", out_dir()});
        PipedChild child(options);
        ASSERT_TRUE(emulator_.wait_for_request(1, std::chrono::seconds(20)));
        const Clock::time_point signalled = Clock::now();
        // A command stops on Ctrl-C; sync as a service manager stops it.
        ::kill(child.pid(), command ? SIGINT : SIGTERM);
        const RunResult r = child.finish(std::chrono::seconds(30));
        took = Clock::now() - signalled;
        ASSERT_FALSE(r.timed_out) << shown(r);
        EXPECT_EQ(r.exit_code, command ? 130 : 143) << shown(r);
    }
    const auto msec = std::chrono::duration_cast<std::chrono::milliseconds>(took);
    std::cout << "signal to exit: " << msec.count() << " ms\n";
    EXPECT_LT(msec, kStopBound);
}

TEST_P(DriverRulesTest, AGibibytePageGoesThroughInBoundedMemory) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's shadow memory and pace say nothing of the program's.
    GTEST_SKIP() << "memory is measured in the other builds";
#endif
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const std::string out = out_dir();
    std::uint64_t received = 0;
    long anchor = -1;
    long peak_kib = -1;
    if (GetParam() == FrontEnd::kServe) {
        ServeChild serve(args({}, {"serve"}));
        ASSERT_TRUE(serve.started()) << serve.child().err();
        anchor = anchor_kib(&serve);
        add_sized_document("big", kGiB, 1);
        const auto started = serve.post(
            "/api/jobs", {{"box", "user/1"}, {"name", "big"}, {"page", 1}, {"type", "png"}});
        ASSERT_TRUE(started);
        ASSERT_EQ(started->status, 202) << started->body;
        const std::string job =
            "/api/jobs/" + std::to_string(json::parse(started->body)["job"].get<int>());
        const json status = serve.job_end(job, {}, std::chrono::seconds(100));
        ASSERT_EQ(status["state"], "done") << status;
        httplib::Client client("127.0.0.1", serve.port());
        client.set_read_timeout(60, 0);
        httplib::Headers headers{{"Host", "127.0.0.1:" + std::to_string(serve.port())},
                                 {"X-Mfpbox-Token", serve.token()}};
        const auto file =
            client.Get((job + "/file").c_str(), headers, [&received](const char*, std::size_t n) {
                received += n;
                return true;
            });
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        peak_kib = peak_kib_of(serve.child().pid());
        // Stopped, not killed: its scratch folder with the page goes with it.
        serve.child().send_signal(SIGTERM);
        EXPECT_EQ(serve.child().wait(std::chrono::seconds(20)), 0) << serve.child().err();
    } else {
        const bool command = GetParam() == FrontEnd::kCommand;
        anchor = anchor_kib(nullptr);
        add_sized_document("big", kGiB, 1);
        const RunResult r = run_measured(
            command ? args({}, {"get", "user/1", "big", "--page", "1", "--type", "png", "-o", out})
                    : args({}, {"sync", "--type", "png", "user/1", out}),
            peak_kib);
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        // The command's one file; sync's folder of the document's pages.
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            const std::string path = entry.path().string();
            if (entry.is_regular_file() && path.find("big") != std::string::npos) {
                received += entry.file_size();
            }
        }
    }
    EXPECT_EQ(received, kGiB);
    std::cout << "peak resident size: " << peak_kib / 1024 << " MiB, " << anchor / 1024
              << " MiB for a small page\n";
    EXPECT_GT(anchor, 0);
    EXPECT_LT(peak_kib - anchor, kBoundedGrowthKib) << peak_kib << " KiB against " << anchor;
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, DriverRulesTest,
                         ::testing::Values(FrontEnd::kCommand, FrontEnd::kSync, FrontEnd::kServe),
                         [](const auto& info) {
                             switch (info.param) {
                                 case FrontEnd::kCommand:
                                     return "Command";
                                 case FrontEnd::kSync:
                                     return "Sync";
                                 case FrontEnd::kServe:
                                     break;
                             }
                             return "Serve";
                         });

}  // namespace
}  // namespace mfpbox::testing
