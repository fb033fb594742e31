#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "download/job_window.h"
#include "mfpemu/emulator.h"
#include "support/emulated_client.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {

// A started client on an emulator, delivering to a JobWindow, with a download
// directory of its own (removed afterwards) and a short check interval. The
// device holds user box 1 with "report" (3 pages) and fax box 7 with
// "received".
class DownloadTest : public EmulatedClientTest {
  protected:
    static constexpr unsigned int kIntervalMsec = 20;

    void SetUp() override {
        EmulatedClientTest::SetUp();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnwick-download-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        client_->set_download_dir(dir_.c_str());
        client_->set_download_check_interval_msec(kIntervalMsec);
        client_->set_callback_window_handle(&jobs_);
        ASSERT_TRUE(client_->set_account(true, "alice", "secret"));

        mfpemu::Device& device = emulator_.device();
        mfpemu::Box user;
        user.number = "1";
        ASSERT_TRUE(device.add_box(user));
        mfpemu::Document report = mfpemu::Document::named("report");
        report.page_count = 3;
        ASSERT_TRUE(device.add_document(mfpemu::BoxKind::User, "1", report));
        mfpemu::Box fax;
        fax.kind = mfpemu::BoxKind::Fax;
        fax.number = "7";
        ASSERT_TRUE(device.add_box(fax));
        ASSERT_TRUE(
            device.add_document(mfpemu::BoxKind::Fax, "7", mfpemu::Document::named("received")));
        start();
    }

    void TearDown() override {
        EmulatedClientTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    static BoxHandle user_box() { return BoxHandle(BOX_TYPE_USER, "1", ""); }

    int download(const char* name = "report", unsigned int page = 1,
                 IMAGE_TYPE type = IMAGE_TYPE_PDF) {
        return client_->service_doc_download(user_box(), type, name, page);
    }

    // Queues a request behind everything queued so far and waits for its
    // result: every call the earlier requests made has reached the emulator
    // by then.
    void barrier() {
        int id = client_->service_user_get_list();
        ASSERT_GT(id, 0);
        ASSERT_TRUE(jobs_.wait_finals(id));
    }

    // The results of one request, in order of delivery.
    std::vector<JobResult> results_of(int req_id) const {
        std::vector<JobResult> out;
        for (const JobResult& r : jobs_.results()) {
            if (r.req_id == req_id) out.push_back(r);
        }
        return out;
    }
    std::vector<JobResult> finals_of(int req_id) const {
        std::vector<JobResult> out;
        for (const JobResult& r : results_of(req_id)) {
            if (!r.is_progress()) out.push_back(r);
        }
        return out;
    }
    std::vector<JobResult> notices_of(int req_id, DAWNLOAD_STATUS status) const {
        std::vector<JobResult> out;
        for (const JobResult& r : results_of(req_id)) {
            if (r.is_progress() && r.download_status == status) out.push_back(r);
        }
        return out;
    }

    // The SOAP methods the emulator received, in order.
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& record : emulator_.requests()) out.push_back(record.method);
        return out;
    }

    // The last download job the device started.
    mfpemu::DownloadJob last_job() {
        auto jobs = emulator_.device().download_jobs();
        EXPECT_FALSE(jobs.empty());
        return jobs.empty() ? mfpemu::DownloadJob{} : jobs.back();
    }

    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    static std::string file_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Whether two byte strings are equal, described by size and the first
    // difference instead of the bytes themselves.
    static ::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
        if (got == want) return ::testing::AssertionSuccess();
        std::size_t i = 0;
        while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
        return ::testing::AssertionFailure() << got.size() << " bytes against " << want.size()
                                             << ", first difference at offset " << i;
    }

    // The names of the files in the download directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string dir_;
    JobWindow jobs_;
};

}  // namespace tarnwick::testing
