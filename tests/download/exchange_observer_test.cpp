/*
 * Runs real client requests against the emulated device with an observer attached, then compares
 * the copied records with three other witnesses: the device's own list of requests, the delivered
 * result and the file on disk. The client's worker writes the records while the test thread reads
 * them, so both sides go through one mutex and the readers get copies. A test waits for the
 * request's final result before it looks at the records. The flags that steer the observer are set
 * before the request they apply to is started.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/download_fixture.h"
#include "mfpemu/misbehaviour.h"
#include "support/log_capture.h"
#include "tarnwick/exchange_observer.h"

namespace tarnwick::testing {
namespace {

// Keeps copies of every record; may be told to throw from each call.
class RecordingObserver : public ExchangeObserver {
  public:
    void soap_exchange(const SoapExchangeRecord& record) override {
        std::lock_guard<std::mutex> lock(mutex_);
        soap_.push_back(record);
        // Thrown after the record is kept, so a test can still see that the call came.
        if (throws_) throw std::runtime_error("observer failed");
    }
    void file_transfer(const FileTransferRecord& record) override {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.push_back(record);
        if (throws_) throw std::runtime_error("observer failed");
    }
    bool wants_bodies() const override { return bodies_; }

    std::vector<SoapExchangeRecord> soap() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return soap_;
    }
    // Returns a copy made under the lock, so the caller can walk it without holding up a worker
    // that wants to add a record.
    std::vector<FileTransferRecord> files() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return files_;
    }

    // These two are not guarded by the mutex: set them only while no request is running.
    bool bodies_ = false;
    bool throws_ = false;

  private:
    mutable std::mutex mutex_;
    std::vector<SoapExchangeRecord> soap_;
    std::vector<FileTransferRecord> files_;
};

// Computes the digest independently of the client, in the lowercase hex form the record is
// compared with.
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    // Room for two digits and the terminating NUL. The %02x keeps a leading zero: byte 10 becomes
    // "0a", so a digest gives 64 digits.
    char two[3];
    for (unsigned char byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

class ExchangeObserverTest : public DownloadTest {
  protected:
    void SetUp() override {
        DownloadTest::SetUp();
        client_->set_exchange_observer(&observer_);
    }
    void TearDown() override {
        // The workers stop before the observer goes.
        DownloadTest::TearDown();
    }

    // Picks the SOAP calls out of the device's record by their POST method, keeping the order in
    // which they came.
    std::vector<mfpemu::RequestRecord> soap_calls() const {
        std::vector<mfpemu::RequestRecord> out;
        for (auto& record : emulator_.requests()) {
            if (record.http_method == "POST") out.push_back(record);
        }
        return out;
    }

    // Destroyed before the members of the base fixture, client_ among them, while the client still
    // holds its address. That is why the workers have to be stopped in TearDown.
    RecordingObserver observer_;
};

// A download as the observer sees it: every SOAP exchange the device got, in
// its order, with the envelope, status, headers and answer; then the file's
// path, status, size and digest, its bytes only when asked for.
TEST_F(ExchangeObserverTest, DownloadIsSeenWholeWithDigestAndOptionalBody) {
    for (bool bodies : {false, true}) {
        SCOPED_TRACE(bodies ? "with bodies" : "without bodies");
        observer_.bodies_ = bodies;
        // Both passes add to the same records, so each one compares only what came after these
        // counts. If the first pass left 3 exchanges, the second starts at i = 3 and pairs it with
        // calls[calls_before + 0].
        const std::size_t soap_before = observer_.soap().size();
        const std::size_t calls_before = soap_calls().size();
        const int id = download();
        ASSERT_TRUE(jobs_.wait_finals(id));
        const auto finals = finals_of(id);
        ASSERT_EQ(finals.size(), 1u);
        ASSERT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);

        const auto soap = observer_.soap();
        const auto calls = soap_calls();
        // Must be an ASSERT: equal counts keep the index into calls below in range.
        ASSERT_EQ(soap.size() - soap_before, calls.size() - calls_before);
        for (std::size_t i = soap_before; i < soap.size(); ++i) {
            const SoapExchangeRecord& r = soap[i];
            const auto& call = calls[calls_before + (i - soap_before)];
            EXPECT_EQ(r.request_id, id);
            EXPECT_EQ(r.soap_action, call.method);
            EXPECT_NE(r.request.find(call.method), std::string::npos) << r.request;
            EXPECT_EQ(r.request_content_type, "text/xml; charset=utf-8");
            EXPECT_EQ(r.http_status, 200);
            EXPECT_NE(r.content_type.find("xml"), std::string::npos) << r.content_type;
            // The record holds the header as text, so the size is turned into a string to compare.
            EXPECT_EQ(r.content_length, std::to_string(r.answer.size()));
            EXPECT_NE(r.answer.find("Envelope"), std::string::npos);
            EXPECT_TRUE(r.error.empty()) << r.error;
            // Shows that the start is in milliseconds: the same moment counted in seconds would be
            // about a thousand times smaller and fail.
            EXPECT_GT(r.timing.started_unix_ms, 1600000000000LL);
            EXPECT_GE(r.timing.elapsed_us, 0);
        }

        const auto files = observer_.files();
        ASSERT_FALSE(files.empty());
        // The last record is this pass's transfer, which the request id below confirms.
        const FileTransferRecord& f = files.back();
        const std::string bytes = file_bytes(finals[0].local_path);
        // An empty file would also leave the body empty, and the check on f.body could then not
        // tell the two passes apart.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(f.request_id, id);
        EXPECT_EQ(f.http_status, 200);
        EXPECT_TRUE(f.stored);
        EXPECT_EQ(f.content_length, std::to_string(bytes.size()));
        EXPECT_EQ(f.size, bytes.size());
        // Holds in both passes: the digest and the size do not depend on whether the body was
        // asked for.
        EXPECT_EQ(f.sha256, sha256_hex(bytes));
        EXPECT_EQ(f.has_body, bodies);
        EXPECT_EQ(f.body.empty(), !bodies);
        if (bodies) {
            // Not EXPECT_EQ, which would print the whole file when it fails.
            EXPECT_TRUE(f.body == bytes);
        }
        ASSERT_FALSE(emulator_.file_requests().empty());
        EXPECT_EQ(f.path, emulator_.file_requests().back().path);
        EXPECT_TRUE(f.error.empty()) << f.error;
    }
}

// The failures are seen too: a device's HTTP error on a SOAP call (with its
// body), and a file the web server does not have (no digest, the status).
TEST_F(ExchangeObserverTest, FailedExchangesCarryTheirStatusAndError) {
    emulator_.arm(mfpemu::Misbehaviour::unavailable());
    const int id = client_->service_user_get_list();
    ASSERT_TRUE(jobs_.wait_finals(id));
    auto soap = observer_.soap();
    // Exactly one record: the refused call is reported once and no second exchange follows it.
    ASSERT_EQ(soap.size(), 1u);
    EXPECT_EQ(soap[0].http_status, 503);
    EXPECT_FALSE(soap[0].error.empty());

    emulator_.arm_file(mfpemu::Misbehaviour::not_found());
    const int download_id = download();
    ASSERT_TRUE(jobs_.wait_finals(download_id));
    const auto files = observer_.files();
    // The SOAP call that failed earlier added nothing here, so the only file record is the one for
    // the 404.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].http_status, 404);
    EXPECT_FALSE(files[0].stored);
    EXPECT_TRUE(files[0].sha256.empty());
    EXPECT_FALSE(files[0].error.empty());
}

// An observer that throws is logged and changes nothing of the requests.
TEST_F(ExchangeObserverTest, ThrowingObserverLeavesResultsAlone) {
    // Made before the request, so that the lines logged during it are caught.
    LogCapture log;
    observer_.throws_ = true;
    const int id = download();
    ASSERT_TRUE(jobs_.wait_finals(id));
    const auto finals = finals_of(id);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].result_code, RESULT_CODE_SUCCESS);
    EXPECT_FALSE(observer_.files().empty());
    // Each callback is guarded by itself: the throw from the SOAP calls did not keep the file
    // transfer from being reported.
    EXPECT_TRUE(log.contains("ExchangeObserver::soap_exchange() threw: observer failed"));
    EXPECT_TRUE(log.contains("ExchangeObserver::file_transfer() threw: observer failed"));
}

// Cleared, the observer sees nothing more.
TEST_F(ExchangeObserverTest, ClearedObserverSeesNothing) {
    EXPECT_EQ(client_->get_exchange_observer(), &observer_);
    client_->set_exchange_observer(nullptr);
    EXPECT_EQ(client_->get_exchange_observer(), nullptr);
    const int id = client_->service_user_get_list();
    // Without this wait, an empty list could merely mean that the request had not run yet.
    ASSERT_TRUE(jobs_.wait_finals(id));
    EXPECT_TRUE(observer_.soap().empty());
}

}  // namespace
}  // namespace tarnwick::testing
