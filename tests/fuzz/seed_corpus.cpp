// Writes the seed corpora of the fuzz targets into the directory given: the
// emulator's own answers to every call the library makes, faults included,
// and a few texts for the parsers. Run by scripts/test before the fuzzers,
// so the seeds follow the emulator.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "emulator/soap_post.h"
#include "mfpemu/emulator.h"
#include "tarnwick/request.h"

namespace {

namespace fs = std::filesystem;
using mfpemu_test::p;

void write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string box(const char* kind, const char* number, const char* password = "") {
    return p("BoxKind", kind) + p("BoxNumber", number) + p("BoxPassword", password);
}

std::string account() { return p("UserName", "") + p("UserPassword", ""); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR (the seed corpora are written there)\n",
                     argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    mfpemu::Emulator emulator;
    mfpemu::seed_demo(emulator.device());
    const std::string endpoint = emulator.endpoint();

    using tarnwick::SERVICE_ID;
    struct Call {
        SERVICE_ID service;
        const char* method;
        std::string params;
    };
    const std::string box_info = "<BoxInfo>" + p("BoxKind", "user_box") + p("BoxNumber", "0042") +
                                 p("BoxName", "seed") + p("SecurityOption", "public") +
                                 "</BoxInfo>";
    const std::vector<Call> calls = {
        {tarnwick::SERVICE_ID_USER_GET_LIST, "getUserList", account()},
        {tarnwick::SERVICE_ID_BOX_GET_LIST, "getBoxList", p("BoxKind", "all") + account()},
        {tarnwick::SERVICE_ID_BOX_GET_INFO, "getBoxAttribute", account() + box("user_box", "1")},
        {tarnwick::SERVICE_ID_BOX_GET_INFO, "getBoxAttribute", account() + box("fax_box", "1")},
        {tarnwick::SERVICE_ID_BOX_GET_MIN_NO, "getBoxMinNo", account() + p("BoxKind", "user_box")},
        {tarnwick::SERVICE_ID_BOX_CREATE, "createBox", account() + box_info},
        {tarnwick::SERVICE_ID_BOX_REMOVE, "removeBox",
         account() + "<RemoveBoxList><BoxInfo>" + box("user_box", "0042") + "</BoxInfo><BoxInfo>" +
             box("user_box", "9999") + "</BoxInfo></RemoveBoxList>"},
        {tarnwick::SERVICE_ID_DOC_GET_LIST, "getDocList", account() + box("user_box", "1")},
        {tarnwick::SERVICE_ID_DOC_GET_LIST, "getDocList", account() + box("fax_box", "1")},
        {tarnwick::SERVICE_ID_DOC_GET_INFO, "getDocAttribute",
         account() + box("user_box", "1") + p("DocumentName", "scan0001")},
        {tarnwick::SERVICE_ID_DOC_GET_THUMBNAIL, "getThumbnail",
         account() + box("user_box", "1") + p("DocumentName", "scan0001")},
        {tarnwick::SERVICE_ID_DOC_DOWNLOAD, "download",
         account() + box("user_box", "1") + p("DocumentName", "scan0001") + p("PageNo", "1") +
             p("ImageType", "PDF") + p("DownloadType", "download")},
        {tarnwick::SERVICE_ID_GET_DOWNLOAD_STATUS, "getDownloadStatus",
         account() + p("JobID", "1")},
        {tarnwick::SERVICE_ID_FINISH_DOWNLOAD, "finishDownload",
         account() + p("JobID", "1") + p("JobResult", "finish")},
        {tarnwick::SERVICE_ID_DOC_REMOVE, "removeDoc",
         account() + box("user_box", "1") + "<RemoveDocList>" + p("DocumentName", "scan0002") +
             p("DocumentName", "nothere") + "</RemoveDocList>"},
        {tarnwick::SERVICE_ID_DOC_REMOVE_ALL, "removeDocAll",
         account() + box("user_box", "2", "1234")},
        // Faults: an unknown box, a missing parameter, an unknown method.
        {tarnwick::SERVICE_ID_DOC_GET_LIST, "getDocList", account() + box("user_box", "777")},
        {tarnwick::SERVICE_ID_DOC_GET_INFO, "getDocAttribute", account()},
        {tarnwick::SERVICE_ID_BOX_GET_LIST, "noSuchMethod", account()},
    };
    int n = 0;
    int faults = 0;
    // Every answer in each style the emulator writes: plain, rpc/encoded with
    // references, texts in comments and CDATA pieces.
    for (const mfpemu::AnswerStyle style :
         {mfpemu::AnswerStyle::Literal, mfpemu::AnswerStyle::Encoded,
          mfpemu::AnswerStyle::Pieces}) {
        emulator.device().reset();
        mfpemu::seed_demo(emulator.device());
        emulator.device().set_answer_style(style);
        for (const Call& call : calls) {
            const mfpemu_test::HttpAnswer answer =
                mfpemu_test::call(endpoint, call.method, call.params);
            if (answer.curl_code != 0 || answer.body.empty()) {
                std::fprintf(stderr, "seed_corpus: no answer to %s\n", call.method);
                return 1;
            }
            const std::string name =
                std::to_string(++n) + "-" + mfpemu::to_text(style) + "-" + call.method;
            write(out / "result_readers", name,
                  std::string(1, static_cast<char>(call.service)) + answer.body);
            if (answer.body.find("Fault>") != std::string::npos) {
                write(out / "fault_reader", name, answer.body);
                ++faults;
            }
        }
    }
    // References that cannot be followed: to nothing, in a cycle.
    const std::string envelope_start =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
        "<SOAP-ENV:Body><m:getUserListResponse xmlns:m='urn:x'><USER_INFO_LIST href='#a'/>"
        "</m:getUserListResponse>";
    const std::string users(1, static_cast<char>(tarnwick::SERVICE_ID_USER_GET_LIST));
    write(out / "result_readers", "reference-missing",
          users + envelope_start + "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
    write(out / "result_readers", "reference-cycle",
          users + envelope_start +
              "<multiRef id='a'><UserInfo href='#b'/></multiRef><multiRef id='b'><UserInfo "
              "href='#a'/></multiRef></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    if (faults == 0) {
        std::fprintf(stderr, "seed_corpus: the emulator sent no fault\n");
        return 1;
    }

    // The thumbnail's image data, as the base64 decoder meets it.
    const auto image =
        mfpemu_test::call(endpoint, "getThumbnail",
                          account() + box("user_box", "1") + p("DocumentName", "scan0001"))
            .at("//*[local-name()='ImageData']");
    write(out / "base64", "thumbnail", image);
    write(out / "base64", "padded", "QQ==\nQUI=\r\nQUJD");

    const std::vector<std::pair<const char*, const char*>> names = {
        {"plain",
         "user_box\x01"
         "0001\x01"
         "scan0001\x01"
         "1\x01"
         "PDF"},
        {"hostile",
         "..\x01/etc\x01a/../b\x01"
         "1\x01JPG"},
        {"controls", "a\tb\nc\\d"},
    };
    for (const auto& [name, text] : names) write(out / "local_file_name", name, text);
    // A document name past the file name limit, in two-byte UTF-8 characters.
    std::string long_name =
        "user_box\x01"
        "0001\x01";
    for (int i = 0; i < 150; ++i) long_name += "\xc3\xa9";
    write(out / "local_file_name", "long",
          long_name +
              "\x01"
              "1\x01PNG");

    const std::vector<std::pair<const char*, const char*>> proxies = {
        {"url", "http://user:secret@proxy.example:3128/"},
        {"bare", "proxy.example:8080"},
        {"at_in_password", "http://us@r:p/ss@w@rd@proxy.example:3128"},
        {"exceptions", "<local>;192.168.*;*.example.com"},
        {"no_proxy", "localhost,.example.com,10.0.0.0 127.0.0.1"},
    };
    for (const auto& [name, text] : proxies) write(out / "proxy_env", name, text);

    const std::vector<std::pair<const char*, std::string>> servers = {
        {"address", emulator.address()},
        {"name", "printer.example:8080"},
        {"short", "1.2"},
        {"bad_port", "h:65536"},
        {"user", "u@h:80"},
        {"ipv6", "[::1]:80"},
        {"ipv6_bare", "2001:db8::5"},
        {"ipv6_no_port", "[2001:db8::5]"},
        {"ipv6_mapped", "[::ffff:10.0.0.5]:8080"},
        {"ipv6_open", "[::1"},
        {"ipv6_bad_port", "[::1]:99999"},
        {"ipv6_zone", "[fe80::1%25eth0]:80"},
        {"ipv6_url", "http://[::1]:8080/SOAP/BoxService"},
    };
    for (const auto& [name, text] : servers) write(out / "host_port", name, text);
    std::printf("seed_corpus: %d answers (%d faults) written to %s\n", n, faults, argv[1]);
    return 0;
}
