// The emulator against clients that mean harm: each finding of an attack on
// the device side is a case that plays the attacker on loopback and asserts
// what was lost (nothing), and that a well-behaved client is still served.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"
#include "mfpemu/error_codes.h"
#include "raw_connection.h"
#include "soap_post.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using mfpemu::BoxKind;
using mfpemu::Document;
using mfpemu::Emulator;
using mfpemu::EmulatorOptions;
using mfpemu_test::account_params;
using mfpemu_test::box_params;
using mfpemu_test::call;
using mfpemu_test::get;
using mfpemu_test::HttpAnswer;
using mfpemu_test::p;
using mfpemu_test::RawConnection;

const std::string kAlice = account_params("alice", "alice");
const std::string kBob = account_params("bob", "bob");

std::string fault_code(const HttpAnswer& a) { return a.at("//detail/mfp/errorcode"); }

// The head of a POST to the endpoint, announcing `length` body bytes.
std::string post_head(std::size_t length, const std::string& extra = "") {
    return "POST /SOAP/BoxService HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n" + extra +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Alice starts a download of "letter" page 1 from her private box 2; the job's PATH.
std::string alice_download(Emulator& emu) {
    auto started =
        call(emu.endpoint(), "download",
             kAlice + p("DownloadType", "download") + box_params("user_box", "2", "1234") +
                 p("ImageType", "PDF") + p("DocumentName", "letter") + p("PageNo", "1"));
    EXPECT_EQ(started.status, 200) << started.body;
    return started.at("//DOWNLOAD_STATUS/JobInfo/PATH");
}

struct Attack {
    const char* finding;
    std::function<void(EmulatorOptions&)> configure;  // the device under attack
    std::function<void(Emulator&)> play;              // the attack, asserting what held
};

const Attack kAttacks[] = {
    {"with --login, an anonymous poller fetched a private box's document by its sequential path",
     [](EmulatorOptions&) {},
     [](Emulator& emu) {
         emu.device().set_download_start_status("finish");
         const std::string path = alice_download(emu);
         // "/download/1/" + 32 hex digits + "/letter_1.pdf"
         ASSERT_EQ(path.size(), std::string("/download/1//letter_1.pdf").size() + 32) << path;
         std::string wrong_token = path;
         wrong_token[12] = wrong_token[12] == '0' ? '1' : '0';
         for (const std::string& guess :
              {std::string("/download/1/letter_1.pdf"), wrong_token, std::string("/download/1/"),
               path.substr(0, path.rfind('/'))}) {
             SCOPED_TRACE(guess);
             EXPECT_EQ(get(emu.file_url(guess)).status, 404);
         }
         EXPECT_EQ(emu.device().download_job(1)->gets, 0u) << "nothing was served to a guess";
         // The owner, who was answered the path, is served (the GET carries no credentials).
         auto file = get(emu.file_url(path));
         EXPECT_EQ(file.status, 200);
         EXPECT_EQ(file.body.substr(0, 5), "%PDF-");
     }},
    {"a user polled, finished or cancelled another user's job", [](EmulatorOptions&) {},
     [](Emulator& emu) {
         emu.device().set_job_script({"running"});
         alice_download(emu);
         const std::string job = p("JobID", "1");
         auto poll = call(emu.endpoint(), "getDownloadStatus", kBob + job);
         auto cancel =
             call(emu.endpoint(), "finishDownload", kBob + job + p("JobResult", "cancel"));
         auto finish =
             call(emu.endpoint(), "finishDownload", kBob + job + p("JobResult", "finish"));
         for (const HttpAnswer* refused : {&poll, &cancel, &finish}) {
             EXPECT_EQ(refused->status, 500);
             EXPECT_EQ(fault_code(*refused), std::to_string(mfpemu::kJobNotFound));
         }
         auto kept = emu.device().download_job(1);
         EXPECT_FALSE(kept->ended);
         EXPECT_EQ(kept->polls, 0u);
         EXPECT_EQ(kept->owner, "alice");
         EXPECT_EQ(call(emu.endpoint(), "getDownloadStatus", kAlice + job).status, 200);
         EXPECT_EQ(
             call(emu.endpoint(), "finishDownload", kAlice + job + p("JobResult", "cancel")).status,
             200);
         EXPECT_EQ(emu.device().download_job(1)->job_result, "cancel");
     }},
    {"a 1 GB request body was accepted and kept",
     [](EmulatorOptions& o) { o.max_body_bytes = 64 * 1024; },
     [](Emulator& emu) {
         RawConnection flood(emu.address());
         ASSERT_TRUE(flood.send(post_head(std::size_t{1} << 30) + std::string(512 * 1024, 'x')));
         auto head = flood.read_until("\r\n\r\n", 10s);
         ASSERT_TRUE(head) << flood.received();
         EXPECT_EQ(head->rfind("HTTP/1.1 413", 0), 0u) << *head;
         // Chunked, no length announced: cut where the request's byte budget ends.
         RawConnection chunks(emu.address());
         std::string chunk = "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
         std::string body;
         for (int i = 0; i < 8; ++i) body += chunk;
         chunks.send(
             "POST /SOAP/BoxService HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
             body);
         auto cut = chunks.read_until_closed(10s);
         ASSERT_TRUE(cut) << "still reading a body beyond every limit";
         EXPECT_EQ(emu.request_count(), 0u) << "no handler ever saw them";
     }},
    {"one slow-loris connection held the server, 200 starved every client",
     [](EmulatorOptions& o) { o.request_deadline = 500ms; },
     [](Emulator& emu) {
         std::vector<std::unique_ptr<RawConnection>> slow;
         for (int i = 0; i < 200; ++i) {
             slow.push_back(std::make_unique<RawConnection>(emu.address()));
             ASSERT_TRUE(slow.back()->send("POST /SOAP/BoxService HTTP/1.1\r\nHost: x\r\n"));
         }
         // A client that behaves is served while they hang on.
         EXPECT_EQ(call(emu.endpoint(), "getUserList", kAlice).status, 200);
         // One that trickles a byte every 100 ms is cut by the request's
         // deadline, though no single read ever waits long.
         RawConnection trickle(emu.address());
         const std::string request = post_head(200) + std::string(200, ' ');
         bool cut = false;
         for (std::size_t i = 0; i < request.size() && !cut; ++i) {
             trickle.send(request.substr(i, 1));
             cut = trickle.read_until_closed(100ms).has_value();
         }
         EXPECT_TRUE(cut) << "the trickling client sent its whole request";
         for (auto& c : slow)
             EXPECT_TRUE(c->read_until_closed(10s)) << "a slow client kept its hold";
     }},
    {"connections beyond the limit are refused, not queued behind the others",
     [](EmulatorOptions& o) { o.max_connections = 8; },
     [](Emulator& emu) {
         // Eight connections held open inside a request, each admitted (it was
         // answered once before).
         std::vector<std::unique_ptr<RawConnection>> held;
         for (int i = 0; i < 8; ++i) {
             held.push_back(std::make_unique<RawConnection>(emu.address()));
             ASSERT_TRUE(held.back()->send("GET /none HTTP/1.1\r\nHost: x\r\n\r\n"));
             ASSERT_TRUE(held.back()->read_until("Not Found", 10s));
             ASSERT_TRUE(held.back()->send("GET /none HTTP/1.1\r\nHost: x\r\n"));
         }
         RawConnection ninth(emu.address());
         auto refused = ninth.read_until_closed(10s);
         ASSERT_TRUE(refused);
         EXPECT_EQ(refused->rfind("HTTP/1.1 503", 0), 0u) << *refused;
         // Each held request completed and answered: the server closes them
         // (and has let them go before the client sees the close).
         for (auto& c : held) {
             ASSERT_TRUE(c->send("Connection: close\r\n\r\n"));
             EXPECT_TRUE(c->read_until_closed(10s));
         }
     }},
    {"a 4-digit box password fell to guessing in 0.3 s", [](EmulatorOptions&) {},
     [](Emulator& emu) {
         auto attempt = [&](const char* box, const char* password) {
             return call(emu.endpoint(), "getDocList",
                         kAlice + box_params("user_box", box, password));
         };
         for (const char* guess : {"0000", "0001", "0002"}) {
             EXPECT_EQ(fault_code(attempt("2", guess)), std::to_string(mfpemu::kWrongBoxPassword));
         }
         // Closed now for a second: even the right password is refused, so
         // guesses made in parallel learn nothing; nothing waits meanwhile,
         // and other boxes stay open.
         EXPECT_EQ(fault_code(attempt("2", "1234")), std::to_string(mfpemu::kWrongBoxPassword));
         EXPECT_EQ(attempt("1", "").status, 200);
     }},
};

TEST(EmulatorUnderAttack, LosesNothingAndServesTheOthers) {
    for (const Attack& attack : kAttacks) {
        SCOPED_TRACE(attack.finding);
        EmulatorOptions options;
        options.demo = true;
        attack.configure(options);
        Emulator emu(options);
        emu.device().set_login_required(true);
        attack.play(emu);
        if (::testing::Test::HasFatalFailure()) return;
        // Whatever the attacker did, the device still answers, with its data whole.
        auto list = call(emu.endpoint(), "getDocList", kBob + box_params("user_box", "1"));
        EXPECT_EQ(list.status, 200) << list.body;
        EXPECT_EQ(list.at("//DOC_INFO_LIST/DocumentCount"), "6");
    }
}

TEST(EmulatorUnderAttack, TheRequestRecordKeepsTheLatestWithinItsLimits) {
    EmulatorOptions options;
    options.record = mfpemu::RecordLimit{10, std::size_t{1} << 20};
    Emulator emu(options);
    for (int i = 1; i <= 50; ++i) {
        call(emu.endpoint(), "getDocList",
             mfpemu_test::kAccount + box_params("user_box", std::to_string(i)));
    }
    EXPECT_EQ(emu.request_count(), 50u) << "counting goes on past what is kept";
    auto kept = emu.requests();
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept.front().value("BoxNumber"), "41");
    EXPECT_EQ(kept.back().value("BoxNumber"), "50");
    EXPECT_FALSE(emu.wait_for_request(40, 0ms)) << "dropped";
    EXPECT_EQ(emu.wait_for_request(41, 0ms)->value("BoxNumber"), "41");

    // Bounded in body bytes too: a few large bodies push the older ones out.
    emu.recorder().set_limit(mfpemu::RecordLimit{100, 3000});
    const std::string big(1000, ' ');
    for (int i = 0; i < 5; ++i) {
        call(emu.endpoint(), "getUserList", mfpemu_test::kAccount + "<!--" + big + "-->");
    }
    std::size_t bytes = 0;
    for (const auto& r : emu.requests()) bytes += r.body.size();
    EXPECT_LE(bytes, 3000u);
    EXPECT_EQ(emu.requests().size(), 2u);
}

TEST(EmulatorUnderAttack, TwoEmulatorsNeverShareAStateDirectory) {
    mfpemu_test::TempDir dir;
    EmulatorOptions options;
    options.demo = true;
    options.state_directory = dir.file("state");
    {
        Emulator first(options);
        try {
            Emulator second(options);
            ADD_FAILURE() << "a second emulator started on the same state";
        } catch (const mfpemu::StateFileError& e) {
            EXPECT_EQ(e.cause(), mfpemu::StateFileError::Cause::CannotWrite);
            EXPECT_NE(std::string(e.what()).find("in use by another emulator"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(call(first.endpoint(), "getUserList", mfpemu_test::kAccount).status, 200);
    }
    Emulator after(options);  // free again once the first has gone
    EXPECT_EQ(after.device().users().size(), 3u);
}

TEST(EmulatorUnderAttack, StopClosesOpenConnectionsAtOnce) {
    Emulator emu;
    // Both answered once, so both are open on the server's side.
    RawConnection idle(emu.address()), half(emu.address());
    for (RawConnection* c : {&idle, &half}) {
        ASSERT_TRUE(c->send("GET /none HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_TRUE(c->read_until("Not Found", 10s));
    }
    ASSERT_TRUE(half.send(post_head(100) + "<x"));
    emu.stop();
    EXPECT_TRUE(idle.read_until_closed(1s)) << "an idle connection outlived the stop";
    EXPECT_TRUE(half.read_until_closed(1s)) << "a half-read request outlived the stop";
}

}  // namespace
