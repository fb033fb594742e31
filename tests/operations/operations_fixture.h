#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/emulated_client.h"
#include "support/log_capture.h"
#include "tarnwick/result.h"

namespace tarnwick::testing {

// A recording window that also hands each delivered result, during its
// delivery, to the reader a test has set, so the test can take the fields of
// the result's class before the worker destroys it.
class ReadingWindow : public RecordingWindow {
  public:
    using Reader = std::function<void(const ResultInfo&)>;

    long send_message(unsigned int message, std::uintptr_t wparam, std::intptr_t lparam) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (reader_) reader_(*reinterpret_cast<const ResultInfo*>(lparam));
            reader_ = nullptr;
        }
        return RecordingWindow::send_message(message, wparam, lparam);
    }

    // The reader for the next delivered result only.
    void read_next(Reader reader) {
        std::lock_guard<std::mutex> lock(mutex_);
        reader_ = std::move(reader);
    }

  private:
    std::mutex mutex_;
    Reader reader_;  // guarded by mutex_
};

// Keeps a template argument out of deduction.
template <typename T>
struct NotDeduced {
    using type = T;
};

// A started client on an emulator, delivering to a reading window.
class OperationsTest : public EmulatedClientTest {
  protected:
    void SetUp() override {
        EmulatedClientTest::SetUp();
        client_->set_callback_window_handle(&reading_);
        start();
    }

    // Queues the operation, waits for its one result and hands it to read
    // as the class Result; fails the test when the result is of another class
    // or does not come.
    template <typename Result = ResultInfo>
    int run(const std::function<int()>& operation,
            const std::function<void(const typename NotDeduced<Result>::type&)>& read = nullptr) {
        bool read_it = false;
        reading_.read_next([&](const ResultInfo& r) {
            const auto* typed = dynamic_cast<const Result*>(&r);
            ASSERT_NE(typed, nullptr) << "result of another class, code " << r.get_result_code()
                                      << " " << r.get_error_msg();
            if (read) read(*typed);
            read_it = true;
        });
        std::size_t before = reading_.count();
        int id = operation();
        EXPECT_GT(id, 0) << "refused";
        EXPECT_TRUE(reading_.wait_for(before + 1)) << "no result";
        EXPECT_TRUE(read_it);
        return id;
    }

    // A call the client must refuse, and the text its "Invalid parameter" line names.
    struct Refusal {
        const char* what;
        std::function<int(MfpSoapClient&)> call;
        const char* error;
    };

    // Each call returns -1 and logs its one ERR line; nothing reaches the device.
    void expect_refused(const std::vector<Refusal>& cases) {
        for (const Refusal& c : cases) {
            LogCapture log;
            EXPECT_EQ(c.call(*client_), -1) << c.what;
            EXPECT_EQ(
                log.messages_at("ERR  "),
                (std::vector<std::string>{std::string("Invalid parameter [") + c.error + "]"}))
                << c.what;
        }
        EXPECT_EQ(emulator_.request_count(), 0u);
    }

    // The last delivered result's outcome.
    DeliveredResult last_result() const { return reading_.at(reading_.count() - 1); }

    // The last request the emulator received.
    mfpemu::RequestRecord last_request() {
        auto records = emulator_.requests();
        EXPECT_FALSE(records.empty());
        return records.empty() ? mfpemu::RequestRecord{} : records.back();
    }

    ReadingWindow reading_;
};

// name=value, children in braces: a readable form of a parameter tree.
inline std::string describe(const mfpemu::Param& p) {
    std::string text = p.name;
    if (!p.value.empty()) text += "=" + p.value;
    if (!p.children.empty()) {
        text += "{";
        for (std::size_t i = 0; i < p.children.size(); ++i) {
            text += (i ? " " : "") + describe(p.children[i]);
        }
        text += "}";
    }
    return text;
}

inline std::vector<std::string> describe(const std::vector<mfpemu::Param>& params) {
    std::vector<std::string> out;
    for (const auto& p : params) out.push_back(describe(p));
    return out;
}

}  // namespace tarnwick::testing
