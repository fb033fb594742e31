// --replay: the emulator answers from a trace of mfpbox instead of its state.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mfpemu/emulator.h"
#include "soap_post.h"
#include "temp_dir.h"

namespace mfpemu_test {
namespace {

// A trace line of one SOAP exchange: the request's envelope and the answer's.
std::string soap_line(const std::string& method, const std::string& params,
                      const std::string& answer_text) {
    auto quoted = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return "\"" + out + "\"";
    };
    const std::string answer =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/"
        "soap/envelope/\"><SOAP-ENV:Body><m:" +
        method + "Response xmlns:m=\"urn:test:boxservice\"><Text>" + answer_text +
        "</Text></m:" + method + "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "{\"kind\":\"soap\",\"operation\":\"" + method +
           "\",\"request\":{\"body\":" + quoted(envelope(method, params)) +
           "},\"response\":{\"status\":200,\"headers\":{" +
           "\"Content-Type\":\"text/xml; charset=utf-8\"},\"body\":" + quoted(answer) + "}}\n";
}

class ReplayTest : public ::testing::Test {
  protected:
    std::string write_trace(const std::string& lines) {
        const std::string path = dir_.path() + "/trace.jsonl";
        std::ofstream(path) << "{\"trace\":\"mfpbox\",\"format\":1}\n" << lines;
        return path;
    }
    TempDir dir_;
};

// Repeated operations come back in their recorded order, then the last one
// again; a placeholder and a job number of the trace match any value; what
// the trace does not hold is a fault that names it.
TEST_F(ReplayTest, RecordedOrderPlaceholdersAndMisses) {
    const std::string status_params =
        account_params("carol", "&lt;password-1&gt;") + p("JobID", "1");
    mfpemu::EmulatorOptions options;
    options.replay_file = write_trace(soap_line("getDownloadStatus", status_params, "running") +
                                      soap_line("getDownloadStatus", status_params, "finish"));
    mfpemu::Emulator emulator(options);
    const std::string asked = account_params("carol", "the-real-one") + p("JobID", "7");
    for (const char* expected : {"running", "finish", "finish"}) {
        const HttpAnswer a = call(emulator.endpoint(), "getDownloadStatus", asked);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.at("//Text"), expected) << a.body;
    }
    // Another user is another request.
    const HttpAnswer other = call(emulator.endpoint(), "getDownloadStatus",
                                  account_params("dave", "x") + p("JobID", "1"));
    EXPECT_EQ(other.status, 500);
    EXPECT_NE(other.body.find("not in the trace: getDownloadStatus(UserName=dave"),
              std::string::npos)
        << other.body;
    EXPECT_EQ(other.body.find("UserPassword=x"), std::string::npos) << "no secret in the fault";
    const HttpAnswer unknown = call(emulator.endpoint(), "getBoxList", p("BoxKind", "all"));
    EXPECT_NE(unknown.body.find("not in the trace: getBoxList(BoxKind=all)"), std::string::npos);
}

// A file is served from the recorded body, or as its recorded size of a
// marker text; the trace's token placeholder becomes a path that can be asked.
TEST_F(ReplayTest, FilesFromBodiesOrMarkers) {
    mfpemu::EmulatorOptions options;
    options.replay_file = write_trace(
        "{\"kind\":\"file\",\"path\":\"/download/1/<token-1>/a_1.pdf\",\"status\":200,"
        "\"headers\":{\"Content-Type\":\"application/pdf\"},\"size\":5,\"body_base64\":"
        "\"aGVsbG8=\"}\n"
        "{\"kind\":\"file\",\"path\":\"/download/2/b_1.pdf\",\"status\":200,\"headers\":{},"
        "\"size\":300,\"sha256\":\"ab12\"}\n");
    mfpemu::Emulator emulator(options);
    const HttpAnswer kept = get(emulator.file_url("/download/1/replay-token-1/a_1.pdf"));
    EXPECT_EQ(kept.status, 200);
    EXPECT_EQ(kept.body, "hello");
    const HttpAnswer marked = get(emulator.file_url("/download/2/b_1.pdf"));
    EXPECT_EQ(marked.status, 200);
    EXPECT_EQ(marked.body.size(), 300u);
    EXPECT_EQ(marked.body.rfind("MFP-EMULATOR REPLAY: body not in the trace (sha256 ab12)", 0), 0u);
    EXPECT_EQ(get(emulator.file_url("/download/3/c_1.pdf")).status, 404);
}

}  // namespace
}  // namespace mfpemu_test
