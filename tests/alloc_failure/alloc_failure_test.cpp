#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "alloc_failure/failing_allocator.h"
#include "execution/soap_connector.h"
#include "execution/soap_envelope.h"
#include "execution/soap_response.h"
#include "mfpemu/emulator.h"
#include "platform/com_error.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

// Every allocation of a small answer's reading, of one SOAP exchange and of
// one file transfer is made to fail in turn. Each run must end with a result
// (of any code) or std::bad_alloc reaching the caller, never a crash; the
// process's leak check (LeakSanitizer, at exit) proves nothing was lost.

namespace tarnwick::testing {
namespace {

constexpr const char* kNamespace = "http://www.example.com/mfp/boxservice";
const SoapConnector::Options kOptions{10000, 0, false};

// One call of the library and its parameters as the client builds them.
struct Call {
    SERVICE_ID service;
    std::vector<std::pair<const char*, const char*>> params;
};

std::unique_ptr<RequestInfo> request_for(const Call& call, const std::string& address) {
    auto request = std::make_unique<RequestInfo>(call.service, 1, address.c_str());
    for (const auto& [name, value] : call.params) request->add_param(name, value, VT_BSTR);
    return request;
}

const std::vector<Call>& calls() {
    using P = std::vector<std::pair<const char*, const char*>>;
    const P account = {{"UserName", ""}, {"UserPassword", ""}};
    auto with = [&](P more) {
        P all = account;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const P box1 = {{"BoxKind", "user_box"}, {"BoxNumber", "1"}, {"BoxPassword", ""}};
    auto box1_and = [&](P more) {
        P all = box1;
        all.insert(all.end(), more.begin(), more.end());
        return with(all);
    };
    static const std::vector<Call> all = {
        {SERVICE_ID_USER_GET_LIST, account},
        {SERVICE_ID_BOX_GET_LIST,
         [&] {
             P p = {{"BoxKind", "all"}};
             p.insert(p.end(), account.begin(), account.end());
             return p;
         }()},
        {SERVICE_ID_BOX_GET_INFO, with(box1)},
        {SERVICE_ID_BOX_GET_MIN_NO, with({{"BoxKind", "user_box"}})},
        {SERVICE_ID_DOC_GET_LIST, with(box1)},
        {SERVICE_ID_DOC_GET_INFO, box1_and({{"DocumentName", "scan0001"}})},
        {SERVICE_ID_DOC_GET_THUMBNAIL, box1_and({{"DocumentName", "scan0001"}})},
        {SERVICE_ID_DOC_DOWNLOAD, box1_and({{"DocumentName", "scan0001"},
                                            {"PageNo", "1"},
                                            {"ImageType", "PDF"},
                                            {"DownloadType", "download"}})},
        // A fault: the box does not exist.
        {SERVICE_ID_DOC_GET_LIST,
         with({{"BoxKind", "user_box"}, {"BoxNumber", "777"}, {"BoxPassword", ""}})},
    };
    return all;
}

// What the exchange makes of an answer: the fault result or the class's
// reader; ComError is the exchange's own error for an unreadable answer.
RESULT_CODE read_answer(const RequestInfo& request, const std::string& answer) {
    SoapResponse response;
    try {
        response.load(answer);
    } catch (const ComError&) {
        return RESULT_CODE_SERVER_ERROR;
    }
    if (!response.fault().is_null()) {
        ResultInfo result(request, RESULT_CODE_SOAP_FAULT);
        try {
            result.load_fault(response.fault());
        } catch (const ComError&) {
            return RESULT_CODE_SERVER_ERROR;
        }
        return result.get_result_code();
    }
    std::unique_ptr<ResultInfo> result(ResultInfo::create_result_info(request));
    result->load_xml(response.body());
    return result->get_result_code();
}

class AllocationFailure : public ::testing::Test {
  protected:
    void SetUp() override { mfpemu::seed_demo(emulator_.device()); }

    std::string post(const RequestInfo& request) {
        SoapConnector connector;
        return connector.post(request.get_soap_uri(), request.get_soap_method(),
                              build_soap_envelope(request, kNamespace), kOptions);
    }

    mfpemu::Emulator emulator_;
};

TEST_F(AllocationFailure, EveryReaderEndsInAResultOrACleanError) {
    long points = 0;
    for (const Call& call : calls()) {
        const auto request = request_for(call, emulator_.address());
        SCOPED_TRACE(request->get_soap_method());
        const std::string answer = post(*request);
        const RESULT_CODE whole = read_answer(*request, answer);
        EXPECT_TRUE(whole == RESULT_CODE_SUCCESS || whole == RESULT_CODE_SOAP_FAULT) << whole;

        RESULT_CODE last = RESULT_CODE_CLIENT_ERROR;
        std::string problem;
        const long covered =
            sweep_allocation_failures([&] { last = read_answer(*request, answer); }, problem);
        ASSERT_GE(covered, 1) << problem;
        // The undisturbed last run reads what the first one read.
        EXPECT_EQ(last, whole);
        points += covered;
    }
    std::printf("readers: %ld allocation failure points covered\n", points);
}

// The exchange as a worker runs it, from building the envelope to the
// result, for a list and a fault. `warm`: on a connector that already made
// the same request, as a worker's is after its first requests.
long sweep_exchange(mfpemu::Emulator& emulator, bool warm, std::string& problem) {
    long points = 0;
    for (const Call* call : {&calls()[0], &calls().back()}) {
        const auto request = request_for(*call, emulator.address());
        SoapConnector connector;
        auto exchange = [&] {
            return read_answer(*request,
                               connector.post(request->get_soap_uri(), request->get_soap_method(),
                                              build_soap_envelope(*request, kNamespace), kOptions));
        };
        if (warm) exchange();
        RESULT_CODE last = RESULT_CODE_CLIENT_ERROR;
        const long covered = sweep_allocation_failures(
            [&] {
                try {
                    last = exchange();
                } catch (const ComError&) {
                    last = RESULT_CODE_CLIENT_ERROR;  // the exchange's error result
                }
            },
            problem);
        if (covered < 1) return -1;
        const RESULT_CODE expected =
            call == &calls()[0] ? RESULT_CODE_SUCCESS : RESULT_CODE_SOAP_FAULT;
        if (last != expected) {
            problem = request->get_soap_method() + ": the undisturbed run ended with " +
                      std::to_string(last);
            return -1;
        }
        points += covered;
    }
    return points;
}

TEST_F(AllocationFailure, TheExchangeEndsInAnAnswerOrACleanError) {
    std::string problem;
    const long points = sweep_exchange(emulator_, true, problem);
    ASSERT_GE(points, 1) << problem;
    std::printf("exchange: %ld allocation failure points covered\n", points);
}

// A connector's first request, when its header list and its first answer are
// allocated: a failure in the write callback must not unwind through
// libcurl's frames, and a failed header list must leave none half made.
TEST_F(AllocationFailure, AFreshConnectorsFirstExchange) {
    std::string problem;
    EXPECT_GE(sweep_exchange(emulator_, false, problem), 1) << problem;
}

TEST(AllocationFailureTransfer, AFileTransferEndsInItsOutcomeOrACleanError) {
    const std::string body(150000, 'b');
    LoopbackHttpServer server([&](const std::string&, const LoopbackConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    std::string dir = (std::filesystem::temp_directory_path() / "tarnwick-alloc-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string local = dir + "/doc.pdf";
    const std::string address = "127.0.0.1:" + std::to_string(server.port());

    class Window : public ResultWindow {
      public:
        long send_message(unsigned int, std::uintptr_t, std::intptr_t) override { return 1; }
    } window;
    bool last = false;
    std::string problem;
    const long covered = sweep_allocation_failures(
        [&] {
            RequestInfo request(SERVICE_ID_DOC_DOWNLOAD, 1, "127.0.0.1");
            Callback callback(&window);
            ResultInfo_DownloadProgress progress(request, RESULT_CODE_SUCCESS);
            HttpClient client(false);
            last = client.connect(address.c_str()) &&
                   client.get_file("/doc.pdf", local.c_str(), callback, progress, request);
        },
        problem);
    EXPECT_GE(covered, 1) << problem;
    EXPECT_TRUE(last);
    std::ifstream in(local, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              body);
    std::filesystem::remove_all(dir);
    std::printf("transfer: %ld allocation failure points covered\n", covered);
}

}  // namespace
}  // namespace tarnwick::testing
