#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/download_fixture.h"
#include "mfpemu/emulator.h"
#include "support/emulated_client.h"
#include "support/log_waiter.h"
#include "tarnwick/client.h"

namespace tarnwick {
namespace {

using mfpemu::Misbehaviour;
using testing::EmulatedClientTest;
using testing::LogWaiter;

class SyncClientTest : public EmulatedClientTest {
  protected:
    void SetUp() override {
        EmulatedClientTest::SetUp();
        for (const char* name : {"alice", "bob"}) {
            // User lists come back in the order of these calls, so a test can expect two users
            // with "bob" at index 1.
            emulator_.device().add_user(mfpemu::User{name, name, name, name, name});
        }
    }
    static int user_list(MfpSoapClient& c) { return c.service_user_get_list(); }

    // Runs a call on a thread of its own; the result is read after join().
    struct Caller {
        std::unique_ptr<ResultInfo> result;
        std::thread thread;
        // The join also orders the thread's write of result before the test's read, so no lock is
        // needed.
        void join() { thread.join(); }
    };
    std::unique_ptr<Caller> call_on_thread(unsigned int timeout_ms = 0) {
        auto caller = std::make_unique<Caller>();
        Caller* c = caller.get();
        c->thread = std::thread([this, c, timeout_ms] {
            SyncClient sync(*client_);
            c->result = sync.call(user_list, timeout_ms);
        });
        return caller;
    }
    enum class Ending { CANCEL, STOP, TIME_LIMIT };
    void expect_queued_wait_ends(Ending ending);
};

TEST_F(SyncClientTest, ReturnsTheResultInsteadOfTheCallback) {
    start();
    SyncClient sync(*client_);
    // Three rounds on one SyncClient show that a finished call leaves it ready for the next.
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<ResultInfo> result = sync.call(user_list);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->get_result_code(), RESULT_CODE_SUCCESS);
        const auto* users = dynamic_cast<const ResultInfo_UserList*>(result.get());
        ASSERT_NE(users, nullptr);
        ASSERT_EQ(users->get_list().size(), 2u);
        EXPECT_STREQ(users->get_info_at(1).get_user_login_name(), "bob");
    }
    // A request nobody waits for still goes to the window, and only it.
    const int plain = client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));
    // Had one of the three earlier results leaked to the window, entry 0 would carry another id.
    EXPECT_EQ(window_.at(0).req_id, plain);
    client_->stop_service();
    EXPECT_EQ(window_.count(), 1u);
}

TEST_F(SyncClientTest, RefusedOperationAndCallInsideADeliveryGiveNull) {
    SyncClient sync(*client_);
    EXPECT_EQ(sync.call(user_list), nullptr);  // the service is not started

    // The delivery runs on the client's worker, which would also have to run the inner request.
    // Waiting there could not end, so call() has to refuse with null.
    class Nested : public Callback {
      public:
        explicit Nested(MfpSoapClient& c) : sync_(c) {}
        // The call operator is const, hence the mutable members.
        void operator()(ResultInfo&) const override {
            inner_null_ = sync_.call(user_list) == nullptr;
            // Tells a callback that never ran from one whose inner call gave a result.
            done_ = true;
        }
        mutable bool inner_null_ = false;
        mutable bool done_ = false;

      private:
        mutable SyncClient sync_;
    } nested(*client_);
    client_->set_callback(nested);
    start();
    // Created before the request, so the log line cannot come before the waiter exists.
    LogWaiter log;
    client_->service_user_get_list();
    ASSERT_TRUE(log.wait_for("SyncClient::call() refused inside a delivery"));
    client_->stop_service();  // the delivery ended before this returns
    EXPECT_TRUE(nested.done_);
    EXPECT_TRUE(nested.inner_null_);
}

TEST_F(SyncClientTest, CancelOfARunningRequestEndsTheWaitAtOnce) {
    // The delay keeps the request in flight long enough for the cancel to arrive before the
    // answer.
    emulator_.arm(Misbehaviour::delayed(std::chrono::milliseconds(800)));
    start();
    auto caller = call_on_thread();
    // Once the emulator has the request it is running, not queued. It is the client's first, so
    // its id is 1 although only the other thread was given it.
    ASSERT_TRUE(emulator_.wait_for_request(1, std::chrono::seconds(10)).has_value());
    LogWaiter log;
    EXPECT_TRUE(client_->cancel_request(1));
    caller->join();
    ASSERT_NE(caller->result, nullptr);
    EXPECT_EQ(caller->result->get_result_code(), RESULT_CODE_CANCEL);
    EXPECT_EQ(caller->result->get_req_id(), 1);
    EXPECT_STREQ(caller->result->get_fault_string(), "getUserList");
    // The answer that comes later goes to no one: not to the window either.
    ASSERT_TRUE(log.wait_for("SoapThread::simple_soap() OK"));
    client_->stop_service();
    EXPECT_EQ(window_.count(), 0u);
}

// A wait for a request queued behind one whose delivery the window holds,
// ended by a cancel, a stop or its time limit: its result at once, and the
// request never reaches the device, not after a restart either.
void SyncClientTest::expect_queued_wait_ends(Ending ending) {
    window_.hold();
    start();
    client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(1));  // the worker is held in that delivery
    const std::size_t requests = emulator_.request_count();
    std::promise<int> queued;
    auto caller = std::make_unique<Caller>();
    Caller* c = caller.get();
    // The worker stays held until the time limit has passed: the request is
    // still queued when it ends the wait.
    const unsigned int limit_ms = ending == Ending::TIME_LIMIT ? 100 : 0;
    c->thread = std::thread([this, c, &queued, limit_ms] {
        SyncClient sync(*client_);
        c->result = sync.call(
            [&queued](MfpSoapClient& client) {
                const int id = client.service_user_get_list();
                queued.set_value(id);
                return id;
            },
            limit_ms);
    });
    const int waited = queued.get_future().get();
    if (ending == Ending::STOP) {
        LogWaiter log;
        std::thread stopper([this] { client_->stop_service(); });
        // stop_service waits for the held delivery.
        ASSERT_TRUE(log.wait_for("SoapThread::stop() ... waiting for thread"));
        window_.release();
        stopper.join();
    } else if (ending == Ending::CANCEL) {
        EXPECT_TRUE(client_->cancel_request(waited));
    }
    caller->join();
    window_.release();
    ASSERT_NE(caller->result, nullptr);
    EXPECT_EQ(caller->result->get_result_code(),
              ending == Ending::TIME_LIMIT ? RESULT_CODE_TIMEOUT : RESULT_CODE_CANCEL);
    EXPECT_EQ(caller->result->get_req_id(), waited);
    client_->stop_service();
    start();
    const int next = client_->service_user_get_list();
    ASSERT_TRUE(window_.wait_for(2));
    EXPECT_EQ(window_.at(1).req_id, next);
    EXPECT_EQ(emulator_.request_count(), requests + 1);
}

TEST_F(SyncClientTest, CancelOfAQueuedRequestEndsTheWaitAndItNeverRuns) {
    expect_queued_wait_ends(Ending::CANCEL);
}

TEST_F(SyncClientTest, StopEndsTheWaitForAQueuedRequestAndItNeverRuns) {
    expect_queued_wait_ends(Ending::STOP);
}

TEST_F(SyncClientTest, TimeLimitOfAQueuedRequestEndsTheWaitAndItNeverRuns) {
    expect_queued_wait_ends(Ending::TIME_LIMIT);
}

TEST_F(SyncClientTest, TimeLimitCancelsTheRequest) {
    emulator_.arm(Misbehaviour::delayed(std::chrono::milliseconds(600)));
    start();
    // The limit of 100 ms runs out well before the answer, which is delayed by 600 ms.
    auto caller = call_on_thread(100);
    caller->join();
    ASSERT_NE(caller->result, nullptr);
    EXPECT_EQ(caller->result->get_result_code(), RESULT_CODE_TIMEOUT);
    EXPECT_EQ(caller->result->get_req_id(), 1);
}

class SyncDownloadTest : public testing::DownloadTest {};

TEST_F(SyncDownloadTest, ProgressGoesToTheHandlerOnTheWaitingThread) {
    SyncClient sync(*client_);
    // Plain locals are enough because the handler is expected to run on this thread, inside
    // call().
    std::vector<unsigned int> received;
    bool other_thread = false;
    const std::thread::id me = std::this_thread::get_id();
    sync.set_progress_handler([&](const ResultInfo& notice) {
        other_thread = other_thread || std::this_thread::get_id() != me;
        const auto& progress = dynamic_cast<const ResultInfo_DownloadProgress&>(notice);
        if (progress.get_download_status() == DAWNLOAD_STATUS_RECEIVING) {
            received.push_back(progress.get_progress_size());
        }
    });
    std::unique_ptr<ResultInfo> result = sync.call([](MfpSoapClient& c) {
        return c.service_doc_download(user_box(), IMAGE_TYPE_PDF, "report", 1);
    });
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->get_result_code(), RESULT_CODE_SUCCESS);
    const auto& download = dynamic_cast<const ResultInfo_Download&>(*result);
    const std::string file = file_bytes(download.get_local_file_path());
    EXPECT_FALSE(other_thread);
    // Newer notices may replace older ones, but the last one is the whole file.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), file.size());
    // Neither the notices nor the final result may reach the job window.
    EXPECT_TRUE(jobs_.results().empty());
}

TEST_F(SyncDownloadTest, EarlierThumbnailsGoToTheHandlerAndTheLastIsReturned) {
    ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1",
                                                mfpemu::Document::named("second")));
    SyncClient sync(*client_);
    std::vector<std::string> earlier;
    // One request gives a result per document. Of "report" and "second", the first goes to this
    // handler and the second is what call() returns.
    sync.set_progress_handler([&](const ResultInfo& notice) {
        const auto& thumbnail = dynamic_cast<const ResultInfo_Thumbnail&>(notice);
        earlier.push_back(thumbnail.get_doc_info().get_name());
    });
    std::unique_ptr<ResultInfo> result = sync.call([](MfpSoapClient& c) {
        return c.service_doc_get_thumbnail(user_box(),
                                           std::vector<std::string>{"report", "second"});
    });
    ASSERT_NE(result, nullptr);
    const auto& last = dynamic_cast<const ResultInfo_Thumbnail&>(*result);
    EXPECT_STREQ(last.get_doc_info().get_name(), "second");
    EXPECT_EQ(earlier, std::vector<std::string>{"report"});
    EXPECT_NE(last.get_image(), nullptr);

    // No names: a request without a result ends the wait with null.
    EXPECT_EQ(sync.call([](MfpSoapClient& c) {
        return c.service_doc_get_thumbnail(user_box(), std::vector<std::string>{});
    }),
              nullptr);
    EXPECT_TRUE(jobs_.results().empty());
}

}  // namespace
}  // namespace tarnwick
