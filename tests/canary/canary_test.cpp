/*
 * Runs one client session through a password-protected proxy against an emulated device, then
 * searches the log and the files on disk for the planted passwords. The log sinks are attached
 * before the client exists and detached after it is gone, so its first and last lines are searched
 * too. Two device answers are replaced by ones that send the account password back. Before the
 * search, the test checks that the calls ran and that the echoes reached the log, because an empty
 * log would pass as well.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"
#include "network/fake_network_source.h"
#include "support/recording_window.h"
#include "support/squid_fixture.h"
#include "tarnwick/client.h"
#include "tarnwick/log.h"

namespace tarnwick::testing {
namespace {

const char kUser[] = "canary-user";
const char kAccountPass[] = "CanaryAcct7f3Q";
const char kBoxPass[] = "CanaryBox9x2W";
const char kNewBoxPass[] = "CanaryNewBox4k8Z";
const char kProxyUser[] = "canary-proxy";
const char kProxyPass[] = "CanaryProxy5m1R";

// Standard base64 with padding, used both to build an echoed answer and to know the encoded forms
// to search for.
std::string base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    // Holds the number of bits not yet written, minus 6, so a character is due whenever it is 0 or
    // more. Three bytes take it from -6 to 2, 4 and 6, which writes one, one and two characters.
    // Old bits shifted out of the top of value do no harm, since just the low 12 are read.
    int bits = -6;
    for (unsigned char c : bytes) {
        value = (value << 8) | c;
        bits += 8;
        for (; bits >= 0; bits -= 6) out += kAlphabet[(value >> bits) & 63];
    }
    // Left-over bits are filled up with zeros on the right. For the single byte 97, the loop
    // writes 97 >> 2 = 24 (Y) and leaves bits at -4; here (97 << 8) >> 4 = 1552, whose low six
    // bits are 16 (Q), and padding makes YQ==.
    if (bits > -6) out += kAlphabet[((value << 8) >> (bits + 8)) & 63];
    while (out.size() % 4 != 0) out += '=';
    return out;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wraps inner in a normal response envelope for the method. It is inserted without escaping, so
// the caller must pass well-formed XML.
std::string echoing_answer(const std::string& method, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><m:" +
           method + "Response xmlns:m=\"urn:box\">" + inner + "</m:" + method +
           "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Every device call the library makes, with canary passwords for the
// account, the boxes and the proxy, a log at FINE into a stream and a file,
// and a device that also echoes the secrets where it should not: no canary,
// nor its base64, nor the proxy's Basic credentials, appears in the log or in
// any file written.
TEST(Canary, NoSecretInTheLogOrInAWrittenFile) {
    NoProxyEnv clean;
    SquidProxy squid(SquidProxy::Account{kProxyUser, kProxyPass});
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    const std::string proxy_url = "http://" + squid.address() + "/";
    // The proxy has to be running before its address can be put here, and the variable has to be
    // set before the client looks for a proxy; the is_use_proxy() check below shows that it was
    // found.
    ScopedEnv env("http_proxy", proxy_url.c_str());

    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnwick-canary-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so dir can be taken from
    // pattern only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::filesystem::path downloads = dir / "downloads";
    std::filesystem::create_directory(downloads);

    std::ostringstream captured;
    // Lies inside dir, so the search at the end reads the client's own log file along with the
    // downloads.
    std::ofstream log_file(dir / "client.log");
    Log& log = LogManager::log();
    log.set_level(Log::FINE);
    log.set_enable(true);
    // The log is given the addresses of two local streams, which must therefore be removed again
    // before the streams go out of scope.
    log.append_output(&captured);
    log.append_output(&log_file);

    mfpemu::Emulator emulator;
    mfpemu::Device& device = emulator.device();
    device.set_login_required(true);
    device.add_user(mfpemu::User{"1", kUser, "Canary", "KANARI", kAccountPass});
    mfpemu::Box box;
    box.number = "5";
    box.password = kBoxPass;
    ASSERT_TRUE(device.add_box(box));
    mfpemu::Box fax;
    fax.kind = mfpemu::BoxKind::Fax;
    fax.number = "7";
    ASSERT_TRUE(device.add_box(fax));
    for (const char* name : {"report", "other", "third"}) {
        mfpemu::Document document = mfpemu::Document::named(name);
        document.page_count = 2;
        ASSERT_TRUE(device.add_document(mfpemu::BoxKind::User, "5", document));
    }

    {
        // The inner scope destroys the client and the window while both log outputs are still
        // attached, so lines written during their teardown are searched as well.
        RecordingWindow window;
        MfpSoapClient client;
        client.set_soap_namespace("urn:box");
        client.set_callback_window_handle(&window);
        client.set_response_timeout_msec(10000);
        client.set_download_dir(downloads.c_str());
        client.set_download_check_interval_msec(20);
        ASSERT_TRUE(client.set_account(true, kUser, kAccountPass));
        client.set_proxy_option(true);
        ASSERT_TRUE(client.set_server(emulator.address().c_str(), false));
        // Without a proxy in use its credentials would not be sent, and searching for them would
        // prove nothing.
        ASSERT_TRUE(client.get_proxy_info().is_use_proxy());
        ASSERT_TRUE(client.auth_proxy(kProxyUser, kProxyPass));
        ASSERT_TRUE(client.start_service(1));

        const BoxHandle user_box(BOX_TYPE_USER, "5", kBoxPass);
        const BoxHandle new_box(BOX_TYPE_USER, "6", kNewBoxPass);
        BoxInfo created{BoxPath(BOX_TYPE_USER, "6")};
        created.set_name("created");
        created.set_pass(kNewBoxPass);
        created.set_security_mode(SECURITY_MODE_PRIVATE);
        BoxInfo changed{BoxPath(BOX_TYPE_USER, "6")};
        changed.set_name("changed");
        changed.set_pass(kNewBoxPass);
        changed.set_change_password(true);
        changed.set_security_mode(SECURITY_MODE_PRIVATE);

        // The device echoes the secrets a request carried in elements that
        // are no password elements, in base64, and in a fault.
        const std::string echoed = std::string("<Note>") + kAccountPass + "</Note><Hash>" +
                                   base64(kAccountPass) + "</Hash>";
        // The answer carries no box list, so this call ends in an error and is one of the two
        // failures counted below.
        emulator.arm(mfpemu::Misbehaviour::raw(200, echoing_answer("getBoxList", echoed))
                         .only_for("getBoxList"));
        // Takes an empty answer for a method x and swaps its whole response element for a fault.
        // The length comes from a literal that must match what echoing_answer writes for x,
        // character by character, or the envelope is cut in the wrong place. Both calls build the
        // same text, so the offset found in one fits the other.
        emulator.arm(
            mfpemu::Misbehaviour::raw(
                500, echoing_answer("x", "").replace(
                         echoing_answer("x", "").find("<m:xResponse"),
                         std::string("<m:xResponse xmlns:m=\"urn:box\"></m:xResponse>").size(),
                         std::string("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                     "<faultstring>bad ") +
                             kAccountPass +
                             "</faultstring><detail><mfp><errorcode>31</errorcode>"
                             "<errormsg>wrong " +
                             kAccountPass + "</errormsg></mfp></detail></SOAP-ENV:Fault>"))
                .only_for("getBoxMinNo"));

        // Elements of a braced list are evaluated left to right, so the requests are queued in
        // this order, and later ones rely on earlier ones: box 6 is created before it is modified
        // or filled, "other" is renamed before it is moved as "renamed", "copied" exists before it
        // is removed, and the box goes last.
        std::vector<int> ids = {
            client.service_user_get_list(),
            client.service_box_get_list(BOX_TYPE_USER),
            client.service_box_get_list(BOX_TYPE_ALL),
            client.service_box_get_info(user_box),
            client.service_box_create(created),
            client.service_box_get_min_no(BOX_TYPE_USER),
            client.service_box_modify(new_box, changed),
            client.service_fax_send_box_modify(true),
            client.service_doc_get_list(user_box),
            client.service_doc_get_info(user_box, "report"),
            client.service_doc_modify(user_box, "other", "renamed"),
            client.service_doc_copy(user_box, new_box, false, "report", "copied"),
            client.service_doc_move(user_box, new_box, false, "renamed", "moved"),
            client.service_doc_get_thumbnail(user_box, std::vector<std::string>{"report"}),
            client.service_doc_download(user_box, IMAGE_TYPE_PDF, "report", 1),
            client.service_doc_get_preview(user_box, "report", 1),
            client.service_doc_remove(new_box, std::vector<std::string>{"copied"}),
            client.service_doc_remove_all(new_box),
            client.service_box_remove(std::vector<BoxHandle>{new_box}),
        };
        // A refused call returns -1 and would never reach the device, leaving its path untested.
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_GT(ids[i], 0) << "call " << i;
        // Everything queued before it has ended once this one is delivered.
        const int last = client.service_user_get_list();
        ASSERT_GT(last, 0);
        bool done = false;
        while (!done && window.wait_for(window.count() + 1)) {
            for (const auto& result : window.results()) done = done || result.req_id == last;
        }
        ASSERT_TRUE(done);
        // Every call went through, apart from the two answers that echo.
        int failed = 0;
        for (const auto& result : window.results()) {
            failed += result.result_code != RESULT_CODE_SUCCESS ? 1 : 0;
        }
        // More than two means that real calls were cut short, fewer that an echoing answer was not
        // taken as an error.
        EXPECT_EQ(failed, 2);
        // The calls did reach the device and were read (the downloads too).
        bool downloaded = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(downloads)) {
            downloaded = downloaded || entry.is_regular_file();
        }
        EXPECT_TRUE(downloaded);
        client.stop_service();
    }
    log.remove_output(&captured);
    log.remove_output(&log_file);
    // Closing flushes buffered lines, so the search below reads the whole log from disk.
    log_file.close();

    std::vector<std::string> secrets;
    for (const char* secret : {kAccountPass, kBoxPass, kNewBoxPass, kProxyPass}) {
        secrets.push_back(secret);
        secrets.push_back(base64(secret));
    }
    // Basic credentials are encoded as one text, user:password. The user name and colon take 13
    // bytes, one more than a multiple of three, so the password's bits fall differently than in
    // its own encoding and need an entry of their own.
    secrets.push_back(base64(std::string(kProxyUser) + ":" + kProxyPass));

    std::vector<std::pair<std::string, std::string>> texts = {{"captured log", captured.str()}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) texts.emplace_back(entry.path().string(), read_file(entry));
    }
    // These three lines show that received data, the echoed element and the fault were logged, so
    // that finding no secret means masking and not silence.
    EXPECT_NE(captured.str().find("<<< RECV: "), std::string::npos);
    EXPECT_NE(captured.str().find("<Note>"), std::string::npos);
    EXPECT_NE(captured.str().find("Fault(Code[SOAP-ENV:Server]"), std::string::npos);
    for (const auto& [where, text] : texts) {
        for (const std::string& secret : secrets) {
            const std::size_t at = text.find(secret);
            // On a hit the message shows up to 400 bytes starting 200 before it: a hit at 500
            // prints from 300, one at 150 from the beginning.
            EXPECT_EQ(at, std::string::npos)
                << secret << " in " << where << ": "
                << text.substr(at == std::string::npos ? 0 : (at > 200 ? at - 200 : 0), 400);
        }
    }
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace tarnwick::testing
