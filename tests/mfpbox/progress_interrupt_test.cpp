// The progress line on a terminal (and not on a pipe), and Ctrl-C during a
// download: the job is cancelled on the device and mfpbox exits with 130.

#include <gtest/gtest.h>
#include <signal.h>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

using std::chrono::seconds;

TEST_F(MfpboxTest, ProgressBarOnATerminalOnly) {
    emulator_.device().set_job_script({"running", "finish"});
    add_sized_document("sized", 150000);
    const std::string dir = (scratch_ / "files").string();
    const RunResult tty =
        run_on_terminal(on_device({"get", "user/1", "sized", "--output-dir", dir}));
    EXPECT_EQ(tty.exit_code, 0) << shown(tty);
    EXPECT_NE(tty.out.find("waiting for the device"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("[########################] 100%"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find(" 146.5 KiB /  146.5 KiB"), std::string::npos) << tty.out;

    const RunResult piped = run({"get", "user/1", "sized", "--output-dir", dir});
    EXPECT_EQ(piped.exit_code, 0) << shown(piped);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find('%'), std::string::npos) << piped.out;
    EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
}

TEST_F(MfpboxTest, ProgressRedrawsAtMostTenTimesASecond) {
    // 40 MiB arrive in 640 blocks, each announced by the library.
    add_sized_document("large", 40u << 20);
    const auto started = std::chrono::steady_clock::now();
    const RunResult tty = run_on_terminal(
        on_device({"get", "user/1", "large", "--output-dir", (scratch_ / "f").string()}));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(tty.exit_code, 0) << shown(tty);
    // Each redraw starts with a carriage return of its own; the terminal adds
    // one before every line feed.
    long redraws = 0;
    for (std::size_t i = 0; i < tty.out.size(); ++i) {
        if (tty.out[i] == '\r' && (i + 1 == tty.out.size() || tty.out[i + 1] != '\n')) ++redraws;
    }
    EXPECT_GE(redraws, 2);
    // The first and the last state always show; between them one per 100 ms.
    EXPECT_LE(redraws, static_cast<long>(elapsed * 10) + 3) << elapsed << " s";
    EXPECT_NE(tty.out.find("  40.0 MiB /   40.0 MiB"), std::string::npos)
        << tty.out.substr(0, 2000);
}

// The request record up to and including the first request for `method`.
bool wait_for_method(const mfpemu::Emulator& emulator, const std::string& method) {
    for (std::size_t n = 1;; ++n) {
        const auto record = emulator.wait_for_request(n, std::chrono::seconds(20));
        if (!record) return false;
        if (record->method == method) return true;
    }
}

TEST_F(MfpboxTest, InterruptCancelsTheDownloadOnTheDevice) {
    emulator_.device().set_job_script({"running"});  // never ready
    PipedChild child(
        on_device({"get", "user/1", "report", "--output-dir", (scratch_ / "files").string()}));
    ASSERT_TRUE(wait_for_method(emulator_, "getDownloadStatus"));
    kill(child.pid(), SIGINT);
    const RunResult r = child.finish(seconds(30));
    EXPECT_EQ(r.exit_code, 130) << shown(r);
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    const auto job = emulator_.device().download_job(1);
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->ended);
    EXPECT_EQ(job->job_result, "cancel");
}

TEST_F(MfpboxTest, SecondInterruptExitsAtOnce) {
    emulator_.device().set_job_script({"running"});
    // The device takes its time over the cancel, so only the second Ctrl-C ends the wait.
    emulator_.arm(
        mfpemu::Misbehaviour::delayed(std::chrono::minutes(5)).only_for("finishDownload"));
    PipedChild child(
        on_device({"get", "user/1", "report", "--output-dir", (scratch_ / "files").string()}));
    ASSERT_TRUE(wait_for_method(emulator_, "getDownloadStatus"));
    kill(child.pid(), SIGINT);
    ASSERT_TRUE(wait_for_method(emulator_, "finishDownload"));
    kill(child.pid(), SIGINT);
    const RunResult r = child.finish(seconds(30));
    EXPECT_EQ(r.exit_code, 130) << shown(r);
}

}  // namespace
}  // namespace mfpbox::testing
