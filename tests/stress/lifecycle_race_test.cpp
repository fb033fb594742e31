#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mfpemu/emulator.h"
#include "tarnwick/client.h"

namespace tarnwick {
namespace {

// 200 rounds of a client's whole life against one emulator: start, requests
// of every procedure in flight, cancels from another thread, callbacks that
// cancel and stop the service from inside a delivery, stop, restart and
// destruction, in an order drawn from a fixed seed. What must hold: no
// sanitizer report, no hang, and no request with more than one final result.
constexpr int kRounds = 200;

// What a delivery does besides counting, drawn per round.
enum class Inside { NOTHING, CANCEL_NEXT, STOP_SERVICE };

class StressCallback : public Callback {
  public:
    void arm(MfpSoapClient* client, Inside inside) {
        std::lock_guard<std::mutex> lock(mutex_);
        client_ = client;
        inside_ = inside;
    }
    void operator()(ResultInfo& result) const override {
        MfpSoapClient* client = nullptr;
        Inside inside = Inside::NOTHING;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (result.get_service_id() != SERVICE_ID_DOWNLOAD_PROGRESS &&
                result.get_service_id() != SERVICE_ID_DOC_GET_THUMBNAIL) {
                if (++finals_[result.get_req_id()] > 1) ++duplicates_;
            }
            client = client_;
            inside = inside_;
            inside_ = Inside::NOTHING;  // once per round
        }
        if (client == nullptr) return;
        if (inside == Inside::CANCEL_NEXT) {
            client->cancel_request(result.get_req_id() + 1);
            ++cancels_inside;
        }
        if (inside == Inside::STOP_SERVICE) {
            client->stop_service();
            ++stops_inside;
        }
    }
    int duplicates() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return duplicates_;
    }
    void forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        finals_.clear();
    }

    mutable std::atomic<int> cancels_inside{0};
    mutable std::atomic<int> stops_inside{0};

  private:
    mutable std::mutex mutex_;
    MfpSoapClient* client_ = nullptr;          // guarded by mutex_
    mutable Inside inside_ = Inside::NOTHING;  // guarded by mutex_
    mutable std::map<int, int> finals_;        // guarded by mutex_
    mutable int duplicates_ = 0;               // guarded by mutex_
};

TEST(LifecycleRaceTest, StartStopCancelAndDestroyRaceWithRequestsInFlight) {
    mfpemu::Emulator emu;
    mfpemu::Device& device = emu.device();
    mfpemu::Box box;
    box.number = "1";
    ASSERT_TRUE(device.add_box(box));
    ASSERT_TRUE(device.add_document(mfpemu::BoxKind::User, "1", mfpemu::Document::named("doc")));
    device.set_job_script({"running", "finish"});
    device.set_download_size(70000);
    char dir_pattern[] = "/tmp/tarnwick-stress-XXXXXX";
    ASSERT_NE(mkdtemp(dir_pattern), nullptr);

    std::mt19937 random(20261224);
    StressCallback callback;
    const BoxHandle handle(BOX_TYPE_USER, "1", "");
    for (int round = 0; round < kRounds; ++round) {
        auto client = std::make_unique<MfpSoapClient>();
        ASSERT_TRUE(client->set_server(emu.address().c_str(), false));
        client->set_soap_namespace("urn:box");
        client->set_download_dir(dir_pattern);
        client->set_download_check_interval_msec(2);
        client->set_callback(callback);
        callback.forget();
        callback.arm(client.get(), static_cast<Inside>(random() % 3));
        ASSERT_TRUE(client->start_service(1));
        if (random() % 4 == 0) client->start_service(1);  // two workers

        std::vector<int> ids;
        ids.push_back(client->service_user_get_list());
        ids.push_back(client->service_doc_download(handle, IMAGE_TYPE_PDF, "doc", 1));
        ids.push_back(client->service_doc_get_thumbnail(handle, std::vector<std::string>{"doc"}));
        ids.push_back(client->service_user_get_list());

        std::thread canceller(
            [&client, ids, pick = random()] { client->cancel_request(ids[pick % ids.size()]); });
        switch (random() % 4) {
            case 0:
                break;  // destroyed with everything in flight
            case 1:
                client->stop_service();
                break;
            case 2:
                client->stop_service();
                client->start_service(1);  // the queued rest runs now
                break;
            case 3:
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
                client->stop_service();
                break;
        }
        canceller.join();
        callback.arm(nullptr, Inside::NOTHING);
        client.reset();
    }
    EXPECT_EQ(callback.duplicates(), 0);
    // The seed makes both kinds of call from inside a delivery happen.
    EXPECT_GT(callback.cancels_inside.load(), 0);
    EXPECT_GT(callback.stops_inside.load(), 0);
    std::printf("rounds %d, cancels inside a delivery %d, stops inside a delivery %d\n", kRounds,
                callback.cancels_inside.load(), callback.stops_inside.load());
    std::error_code ignored;
    std::filesystem::remove_all(dir_pattern, ignored);
}

}  // namespace
}  // namespace tarnwick
