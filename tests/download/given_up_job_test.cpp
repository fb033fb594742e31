#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "download/download_fixture.h"
#include "support/log_waiter.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;

// These tests wait out the 5000 ms stop limit: that limit is what they test.
class GivenUpJobTest : public DownloadTest {
  protected:
    // Stops the service while the worker is held inside a delivery; the
    // delivery is released once the stop has given up, as an application
    // whose handler ends late would. Returns when the worker has ended.
    void give_up_while_held() {
        std::thread releaser([this] {
            EXPECT_TRUE(log_.wait_for("### KILL SOAP-THREAD!!! ###"));
            jobs_.release();
        });
        client_->stop_service();
        releaser.join();
        ASSERT_TRUE(log_.wait_for("SoapThread::Run() Exit Thread!"));
    }
    std::size_t count_of(const std::string& method) const {
        std::size_t n = 0;
        for (const std::string& m : methods()) n += m == method ? 1 : 0;
        return n;
    }

    LogWaiter log_;
};

TEST_F(GivenUpJobTest, ThumbnailListStopsAtTheDeliveryInProgress) {
    Strings names{"a", "b", "c", "d", "e"};
    for (const std::string& name : names) {
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1",
                                                    mfpemu::Document::named(name)));
    }
    jobs_.hold();
    client_->service_doc_get_thumbnail(user_box(), names);
    ASSERT_TRUE(jobs_.wait_until([](const JobResult&) { return true; }, 1));
    give_up_while_held();

    EXPECT_EQ(count_of("getThumbnail"), 1u);
    EXPECT_EQ(files().size(), 1u);  // the first one, written before its delivery
    EXPECT_EQ(jobs_.results().size(), 1u);
}

TEST_F(GivenUpJobTest, WaitingJobPollsNoMore) {
    emulator_.device().set_job_script({"running"});
    jobs_.hold();
    download();
    ASSERT_TRUE(jobs_.wait_until([](const JobResult& r) { return r.is_progress(); }, 1));
    give_up_while_held();

    EXPECT_EQ(methods(), (Strings{"download", "getDownloadStatus"}));
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(jobs_.results().size(), 1u);
}

// Stops the client's service from inside the log, on the thread that writes
// the first line holding `piece`: a log output is the one piece of the
// application's code that runs on the worker between a job's last poll and
// its transfer. A stop from the worker's own thread gives the worker up at
// once, without cancelling its request.
class StopOnLogLine : public std::streambuf {
  public:
    StopOnLogLine(MfpSoapClient& client, std::string piece)
        : client_(client), piece_(std::move(piece)) {
        LogManager::log().append_output(&stream_);
    }
    ~StopOnLogLine() override { LogManager::log().remove_output(&stream_); }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<std::size_t>(n));
        if (!stopped_ && text_.find(piece_) != std::string::npos) {
            stopped_ = true;
            client_.stop_service();
        }
        return n;
    }

  private:
    MfpSoapClient& client_;
    std::string piece_;
    std::string text_;
    bool stopped_ = false;
    std::ostream stream_{this};
};

// Given up after the poll that said "finish" and before the transfer, the
// file is not fetched; given up once the transfer began, it stops at its next
// block. Either way nothing is written and the device hears nothing more.
TEST_F(GivenUpJobTest, GivenUpBeforeOrDuringTheTransferLeavesNoFile) {
    emulator_.device().set_download_size(4 * 65536);
    const struct {
        const char* line;
        std::size_t gets;
    } cases[] = {
        {"SoapThread::download_document() STEP.2 - finish", 0},
        {"HttpClient::get_file() Content-Length=", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The fixture started the service for the first case.
        if (&c != &cases[0]) start();
        emulator_.recorder().clear();
        emulator_.file_recorder().clear();
        {
            LogWaiter log;
            StopOnLogLine stopper(*client_, c.line);
            download();
            ASSERT_TRUE(log.wait_for("SoapThread::Run() Exit Thread!"));
        }
        EXPECT_EQ(methods(), (Strings{"download", "getDownloadStatus"}));
        EXPECT_EQ(emulator_.file_requests().size(), c.gets);
        EXPECT_TRUE(files().empty());
        EXPECT_TRUE(jobs_.results().empty());
    }
}

// A handler that sleeps in every progress notice makes the transfer miss the
// stop limit. stop_service returns only once the notice in progress has been
// handled, and none follows; the transfer is aborted, the device hears
// nothing more, and no file is left.
TEST_F(GivenUpJobTest, TransferUnderWayIsAbortedAndNoHandlerOutlivesTheStop) {
    constexpr std::uint64_t kBlock = 65536;
    emulator_.device().set_download_size(64 * kBlock);
    std::atomic<int> inside{0};
    jobs_.on_delivery([&](const JobResult& r, std::size_t) {
        if (!r.is_progress()) return;
        ++inside;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        --inside;
    });
    const int id = download();
    ASSERT_TRUE(jobs_.wait_until(
        [id](const JobResult& r) {
            return r.req_id == id && r.is_progress() &&
                   r.download_status == DAWNLOAD_STATUS_RECEIVING;
        },
        2));
    client_->stop_service();
    EXPECT_EQ(inside.load(), 0);
    const std::size_t delivered = jobs_.results().size();
    ASSERT_TRUE(log_.wait_for("SoapThread::Run() Exit Thread!"));
    EXPECT_EQ(jobs_.results().size(), delivered);
    EXPECT_LT(delivered, 64u);

    EXPECT_EQ(methods(), (Strings{"download", "getDownloadStatus"}));
    // The transfer was stopped: its temporary file is gone, nothing was
    // put in place.
    EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace tarnwick::testing
