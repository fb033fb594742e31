// mfpbox serve as a child process: who gets in (token, Host, Origin; never
// a cookie), the address it takes, the error objects of its API, what it
// refuses as the command line does, the bounds slow clients meet, and how it
// stops.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "mfpbox_fixture.h"
#include "serve/open_connections.h"
#include "serve_child.h"
#include "support/child_process.h"

namespace mfpbox::testing {
namespace {

using nlohmann::json;
using tarnwick::testing::ChildOptions;
using tarnwick::testing::ChildProcess;

// Runs the serve command as a child process against an emulated device and checks, from the
// outside, its HTTP answers, what it sends to the device and how it exits. The serve tests build
// their arguments with on_emulator, start a ServeChild and assert that it started before they ask
// for its port, token or answers. The emulator belongs to the fixture, so its request count and
// records show whether a request went through serve or stopped there. The connection test needs no
// child: it drives OpenConnections directly on socket pairs. The stop test reuses the fixture with
// a signal as its parameter.
class ServeTest : public MfpboxTest {
  protected:
    // The device address goes before the subcommand and the caller's arguments after it, so args
    // can hold only what follows serve. For example {"--listen", "[::1]:0"} gives -d ADDRESS serve
    // --listen [::1]:0, and an empty list leaves serve on its default address.
    std::vector<std::string> on_emulator(std::vector<std::string> args) const {
        std::vector<std::string> all{"-d", emulator_.address(), "serve"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

// Every route of the API, the file route of a job among them.
const std::vector<std::string> kApiPaths = {
    "/api/device",
    "/api/boxes",
    "/api/documents?box=user/1",
    "/api/document?box=user/1&name=report",
    "/api/thumbnail?box=user/1&name=report&saved=x",
    "/api/preview?box=user/1&name=report&saved=x&page=1",
    "/api/jobs/1",
    "/api/jobs/1/file",
};

TEST_F(ServeTest, TheApiOpensOnlyToTheTokenInAHeaderOrTheQueryNeverToACookie) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    // rfind with position 0 can match only at the start, so this is a prefix test, used in the
    // same way on URLs and status lines further down.
    EXPECT_EQ(serve.url().rfind("http://127.0.0.1:", 0), 0u) << serve.url();
    // In the fragment: a browser sends it nowhere.
    EXPECT_NE(serve.url().find("/#token="), std::string::npos) << serve.url();
    // The wrong token tried below has the same 32 characters in length, so it is refused for its
    // content and not for its size.
    EXPECT_EQ(serve.token().size(), 32u);

    for (const std::string& path : kApiPaths) {
        SCOPED_TRACE(path);
        for (const Auth refused : {Auth::None, Auth::Cookie}) {
            auto res = serve.get(path, refused);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 403) << res->body;
        }
        // Some paths carry a query already, so the token is joined with & there and with ?
        // elsewhere: /api/device?token=000... but /api/documents?box=user/1&token=000...
        auto wrong = serve.get(path + (path.find('?') == std::string::npos ? "?" : "&") +
                                   "token=" + std::string(32, '0'),
                               Auth::None);
        EXPECT_EQ(wrong->status, 403);
        // A DNS name rebound to 127.0.0.1, another port, a missing port.
        for (const std::string& host : {std::string("evil.example:") + std::to_string(serve.port()),
                                        std::string("127.0.0.1:1"), std::string("localhost")}) {
            // The right token goes along in the header, so the Host alone causes this 403.
            EXPECT_EQ(serve.get(path, Auth::Header, host)->status, 403) << host;
        }
    }
    // The changing routes are tried apart, because they take a POST with a body and kApiPaths is
    // fetched with GET.
    for (const Auth refused : {Auth::None, Auth::Cookie}) {
        const json remove = {{"box", "user/1"}, {"names", {"report"}}};
        EXPECT_EQ(serve.post("/api/remove", remove, refused)->status, 403);
        EXPECT_EQ(serve.post("/api/jobs", {{"box", "user/1"}, {"name", "report"}}, refused)->status,
                  403);
    }
    // This must stand before the first accepted request below. Counting from zero, it also shows
    // that serve sends nothing to the device merely by starting.
    EXPECT_EQ(emulator_.request_count(), 0u) << "nothing may reach the device";

    // The same route that gave 403 above answers 200 here, which proves that the refusals came
    // from the credentials and not from the route.
    for (const Auth let_in : {Auth::Header, Auth::Query}) {
        auto boxes = serve.get("/api/boxes", let_in);
        EXPECT_EQ(boxes->status, 200) << boxes->body;
    }
    EXPECT_EQ(
        serve.get("/api/boxes", Auth::Header, "localhost:" + std::to_string(serve.port()))->status,
        200);
}

TEST_F(ServeTest, ThePagesOwnFilesNeedOnlyTheHostAndHoldNoToken) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    // The browser does not send the fragment that holds the token, so these files have to load
    // without one. They are open to whoever can reach the port, which is why none of them may
    // contain the token or set a cookie.
    for (const std::string path : {"/", "/index.html", "/app.js", "/app.css"}) {
        SCOPED_TRACE(path);
        auto res = serve.get(path, Auth::None);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body.find(serve.token()), std::string::npos);
        EXPECT_TRUE(res->get_header_value("Set-Cookie").empty());
        EXPECT_EQ(
            serve.get(path, Auth::None, "evil.example:" + std::to_string(serve.port()))->status,
            403);
    }
    auto page = serve.get("/", Auth::None);
    EXPECT_NE(page->body.find("<script src=\"/app.js\""), std::string::npos);
    // The policy and the page depend on each other: script-src 'self' without unsafe-inline blocks
    // inline scripts, so the page has to load its code from /app.js. An inline script added to the
    // page would not run.
    const std::string csp = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << csp;
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << csp;
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    // A path outside the API that does not exist gives 404 without a token, while the API paths
    // give 403 in that case.
    EXPECT_EQ(serve.get("/no/such/path", Auth::None)->status, 404);
}

TEST_F(ServeTest, AChangeFromAnotherOriginIsRefusedEvenWithTheToken) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    const std::string port = std::to_string(serve.port());
    // A rename is used because it would change the device if it got through, and because it can be
    // undone at the end with the two names swapped.
    const json rename = {{"box", "user/1"}, {"name", "scan0001"}, {"new_name", "renamed"}};
    // Another port of the host, another site, a sandboxed frame or a file,
    // and this origin under the other name of the host.
    for (const std::string& origin :
         {std::string("http://127.0.0.1:1"), std::string("http://evil.example"),
          std::string("null"), "https://127.0.0.1:" + port, "http://localhost:" + port}) {
        SCOPED_TRACE(origin);
        for (const Auth auth : {Auth::Header, Auth::Query}) {
            auto res = serve.post("/api/rename", rename, auth, origin);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 403) << res->body;
        }
        // No job has been started, and a job number that does not exist normally gives 404. The
        // 403 shows that the origin is checked before the job is looked up.
        EXPECT_EQ(serve.post("/api/jobs/1/cancel", json::object(), Auth::Header, origin)->status,
                  403);
    }
    EXPECT_EQ(emulator_.request_count(), 0u) << "nothing may reach the device";
    // The page's own origin; a script that names none.
    auto own = serve.post("/api/rename", rename);
    EXPECT_EQ(own->status, 200) << own->body;
    // This starts from the name that the first rename gave, so its success also shows that the
    // first one really took effect on the device.
    const json back = {{"box", "user/1"}, {"name", "renamed"}, {"new_name", "scan0001"}};
    auto script = serve.post("/api/rename", back, Auth::Query, "");
    EXPECT_EQ(script->status, 200) << script->body;
}

TEST_F(ServeTest, OnEveryAddressTheHostIsANumberOrALoopbackNameWithThePort) {
    ServeChild serve(on_emulator({"--listen", "0.0.0.0:0", "--allow-remote"}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    const std::string port = std::to_string(serve.port());
    // Any valid port but the real one will do. The next one is taken, except after 65535, where
    // adding one would leave the range and make the case test a malformed port instead of a wrong
    // one.
    const std::string other = std::to_string(serve.port() == 65535 ? 1 : serve.port() + 1);
    const std::vector<std::pair<std::string, int>> cases = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"192.0.2.7:" + port, 200},  // the machine's address as another one names it
        {"127.0.0.1:" + other, 403},
        {"192.0.2.7:" + other, 403},
        {"evil.example:" + port, 403},  // a name that DNS may rebind
        {"printer.local:" + port, 403},
        {"localhost", 403},
        {"192.0.2.7", 403},
        {"", 403},
    };
    for (const auto& [host, status] : cases) {
        SCOPED_TRACE(host);
        RawClient raw(serve.port());
        ASSERT_TRUE(raw.connected());
        // Written by hand so that the Host can be missing altogether: an empty host in the table
        // leaves the header line out and does not send an empty value. The token is right in each
        // case, so the status depends on the Host alone.
        const std::string request =
            "GET /api/device HTTP/1.1\r\n" + (host.empty() ? "" : "Host: " + host + "\r\n") +
            "X-Mfpbox-Token: " + serve.token() + "\r\nConnection: close\r\n\r\n";
        ASSERT_TRUE(raw.send_text(request));
        // The request asks for Connection: close, so the server ends the connection after its
        // answer and reading until the close comes to an end.
        const std::string head = raw.head_until_closed();
        EXPECT_EQ(head.rfind("HTTP/1.1 " + std::to_string(status), 0), 0u) << head;
    }
}

TEST_F(ServeTest, ListenAddressesAreCheckedAndASecondServerOnThePortFailsClearly) {
    ServeChild first(on_emulator({}));
    ASSERT_TRUE(first.started()) << first.child().err();
    // The first server keeps its port for the whole test, so this address is certain to be in use
    // when the second one asks for it.
    const std::string taken = "127.0.0.1:" + std::to_string(first.port());

    struct Case {
        std::string listen;
        int exit;
        std::string says;
    };
    // Exit 69 means that a well-formed address could not be bound; exit 64 means that the address
    // was refused as a usage error. An IPv6 address needs its brackets: ::1:0 is refused because
    // the port could not be told from the address.
    const std::vector<Case> cases = {
        {taken, 69, "cannot listen on " + taken},   {"0.0.0.0:0", 64, "--allow-remote"},
        {"192.0.2.1:0", 64, "--allow-remote"},      {"example.com:80", 64, "bad listen address"},
        {"127.0.0.1:99999", 64, "bad listen port"}, {"[::1", 64, "bad listen address"},
        {"[::1]:99999", 64, "bad listen port"},     {"[2001:db8::5]:0", 64, "--allow-remote"},
        {"::1:0", 64, "bad listen address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listen);
        const RunResult r = run({"serve", "--listen", c.listen, "--seconds", "5"});
        EXPECT_EQ(r.exit_code, c.exit) << shown(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Exactly one line break means a one-line message, with no usage text or second error
        // after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The first one still answers.
    EXPECT_EQ(first.get("/api/device")->status, 200);
}

TEST_F(ServeTest, ListensOnTheIpv6LoopbackAndAnswersItsBracketedHostOnly) {
    ServeChild serve(on_emulator({"--listen", "[::1]:0"}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    EXPECT_EQ(serve.url().rfind("http://[::1]:", 0), 0u) << serve.url();
    const std::string port = std::to_string(serve.port());
    EXPECT_EQ(serve.get("/api/device")->status, 200);
    EXPECT_EQ(serve.get("/api/device", Auth::Header, "localhost:" + port)->status, 200);
    EXPECT_EQ(serve.get("/api/device", Auth::Header, "127.0.0.1:" + port)->status, 403);
    EXPECT_EQ(serve.get("/api/device", Auth::Header, "evil.example:" + port)->status, 403);
}

TEST_F(ServeTest, TheApiAnswersWithTheKeysOfJsonOutput) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"/api/boxes", {"--json", "boxes"}},
        {"/api/documents?box=user/1", {"--json", "docs", "user/1"}},
        {"/api/documents?box=polling", {"--json", "docs", "polling"}},
        {"/api/document?box=fax/1&name=fax0001", {"--json", "doc", "show", "fax/1", "fax0001"}},
    };
    for (const auto& [path, args] : cases) {
        SCOPED_TRACE(path);
        auto res = serve.get(path);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        // The command line asks the same emulator, so both answers describe the same device state.
        // They are compared as parsed JSON, which leaves spacing and the order of keys out of the
        // comparison.
        const RunResult cli = run(args);
        ASSERT_EQ(cli.exit_code, 0) << shown(cli);
        EXPECT_EQ(json::parse(res->body), json::parse(cli.out));
    }
}

TEST_F(ServeTest, ThumbnailsComeInOneRequestPerBoxAndAreCached) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    const json docs = json::parse(serve.get("/api/documents?box=user/1")->body);
    // One document would prove nothing: a call for the whole box and a call for one document would
    // then cost the same.
    ASSERT_GT(docs["documents"].size(), 1u);
    // Taken after the listing, so that the records from this index on belong to the thumbnails
    // alone.
    const std::size_t before = emulator_.request_count();
    // With three documents the two rounds make six GETs. The first fetches the whole box with
    // three getThumbnail calls, and the other five must come from the cache. Without a cache, six
    // fetches of three calls would make eighteen.
    for (int round = 0; round < 2; ++round) {
        for (const json& doc : docs["documents"]) {
            const std::string name = doc["document_name"];
            auto res = serve.get("/api/thumbnail?box=user/1&name=" + name +
                                 "&saved=" + doc["save_date"].get<std::string>());
            ASSERT_EQ(res->status, 200) << name << " " << res->body;
            EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
            // A PNG file starts with one non-text byte followed by the letters PNG, so the check
            // skips the first byte.
            EXPECT_EQ(res->body.substr(1, 3), "PNG") << name;
        }
    }
    const std::vector<mfpemu::RequestRecord> sent = emulator_.requests();
    std::size_t thumbnail_calls = 0;
    for (std::size_t i = before; i < sent.size(); ++i) {
        // The comparison counts as 0 or 1, so the sum is the number of matching requests.
        thumbnail_calls += sent[i].method == "getThumbnail";
    }
    // The library makes one call per document for one request; a second
    // request would have doubled them.
    EXPECT_EQ(thumbnail_calls, docs["documents"].size());
}

TEST_F(ServeTest, DeviceFailuresGiveTheErrorObjectWithTheCommandLinesHint) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();

    // A protected box: refused with a wrong password, opened with the right one.
    auto refused = serve.get("/api/documents?box=user/2");
    ASSERT_EQ(refused->status, 422) << refused->body;
    json error = json::parse(refused->body)["error"];
    EXPECT_EQ(error["exit"], 65);
    EXPECT_EQ(error["device_code"], "31");
    EXPECT_EQ(error["box_password_needed"], true);
    // The same object as the command line's --json failure, and its hint.
    const RunResult cli_json = run({"--json", "docs", "user/2"});
    json expected = json::parse(cli_json.out)["error"];
    // The command line does not give this key; serve adds it for the page. It is put into the
    // expected object so that all the other keys can be compared at once.
    expected["box_password_needed"] = true;
    EXPECT_EQ(error, expected);
    const RunResult cli = run({"docs", "user/2"});
    EXPECT_NE(cli.err.find(error["hint"].get<std::string>()), std::string::npos) << cli.err << "\n"
                                                                                 << error.dump();
    // Storing a password answers 204 whether it is right or wrong. Only the next request for the
    // box shows which, and a later password replaces the earlier one.
    EXPECT_EQ(serve.post("/api/box-password", {{"box", "user/2"}, {"password", "9999"}})->status,
              204);
    EXPECT_EQ(serve.get("/api/documents?box=user/2")->status, 422);
    EXPECT_EQ(serve.post("/api/box-password", {{"box", "user/2"}, {"password", "1234"}})->status,
              204);
    EXPECT_EQ(serve.get("/api/documents?box=user/2")->status, 200);

    // Busy: HTTP 503 from the device.
    emulator_.arm(mfpemu::Misbehaviour::unavailable());
    // The device's 503 is passed on as a 503 with exit 75, the code for a temporary failure, so a
    // caller can tell "try again" from a refusal by the device, which gives 422.
    auto busy = serve.get("/api/boxes");
    ASSERT_EQ(busy->status, 503) << busy->body;
    error = json::parse(busy->body)["error"];
    EXPECT_EQ(error["exit"], 75);
    EXPECT_FALSE(error["hint"].get<std::string>().empty());

    // Bad requests of the page.
    EXPECT_EQ(serve.get("/api/documents?box=user/x")->status, 400);
    // A missing box, a malformed box and a missing list of names all give 400, while an API path
    // that does not exist gives 404 once the token is right.
    EXPECT_EQ(serve.get("/api/documents")->status, 400);
    EXPECT_EQ(serve.post("/api/remove", {{"box", "user/1"}})->status, 400);
    EXPECT_EQ(serve.get("/api/nothing")->status, 404);
}

TEST_F(ServeTest, AnUnreachableDeviceGivesTheErrorObject) {
    // A port nothing listens on: the emulator's, once stopped.
    emulator_.stop();
    // Serve starts even though the device is gone, so started() holds here and the failure shows
    // only when a request needs the device.
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto res = serve.get("/api/boxes");
    ASSERT_EQ(res->status, 502) << res->body;
    const json error = json::parse(res->body)["error"];
    EXPECT_EQ(error["exit"], 69);
    EXPECT_NE(error["hint"].get<std::string>().find("-d HOST"), std::string::npos) << error;
}

TEST_F(ServeTest, ADownloadJobReportsProgressAndKeepsTheDevicesBytes) {
    // The document has 3 MiB, that is 3 << 20 or 3145728 bytes, and two pages, so that page 2
    // exists and the download is large enough to have progress worth reporting.
    add_sized_document("big", 3 << 20, 2);
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto started =
        serve.post("/api/jobs", {{"box", "user/1"}, {"name", "big"}, {"page", 2}, {"type", "png"}});
    ASSERT_EQ(started->status, 202) << started->body;
    const int job = json::parse(started->body)["job"];
    // Polled as the page polls it, paced, until it ends or the deadline.
    std::set<double> fractions;
    // The callback runs for the states seen on the way and job_end returns the last one. The set
    // keeps each distinct fraction once, and the loop below checks that all of them lie between 0
    // and 1.
    const json status = serve.job_end("/api/jobs/" + std::to_string(job), [&](const json& seen) {
        fractions.insert(seen["fraction"].get<double>());
    });
    ASSERT_EQ(status["state"], "done") << status;
    EXPECT_EQ(status["fraction"], 1.0);
    for (double f : fractions) EXPECT_TRUE(f >= 0.0 && f <= 1.0) << f;
    auto file = serve.get("/api/jobs/" + std::to_string(job) + "/file");
    ASSERT_EQ(file->status, 200);
    // The file name is made of the document name, the page and the type: big, 2 and png give
    // big_2.png.
    EXPECT_NE(file->get_header_value("Content-Disposition").find("big_2.png"), std::string::npos);
    // The device's own bytes of the file its job prepared.
    const std::vector<mfpemu::DownloadJob> served = emulator_.device().download_jobs();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].page, 2u);
    EXPECT_EQ(served[0].job_result, "finish");
    const std::string expected = served[0].file.bytes();
    EXPECT_EQ(file->body.size(), std::size_t{3} << 20);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 3 MiB strings if they
    // differed.
    EXPECT_TRUE(file->body == expected);
}

TEST_F(ServeTest, RenameCopyMoveAndRemoveChangeTheDevice) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    // Reads the box through a separate run of the command line, so the final checks rest on what
    // the device holds and not on what serve says it did.
    const auto names_in = [this](const std::string& box) {
        const RunResult r = run({"--json", "docs", box});
        const json listing = json::parse(r.out);
        std::set<std::string> names;
        for (const json& doc : listing["documents"]) names.insert(doc["document_name"]);
        return names;
    };
    auto renamed =
        serve.post("/api/rename", {{"box", "user/1"}, {"name", "scan0001"}, {"new_name", "first"}});
    ASSERT_EQ(renamed->status, 200) << renamed->body;
    EXPECT_EQ(json::parse(renamed->body)["document_name"], "first");
    // The steps build on each other: this copies the document under the name it was just given,
    // and the copy it leaves in user/10 is what makes the later copy run into a name in use.
    auto copied =
        serve.post("/api/copy", {{"box", "user/1"}, {"name", "first"}, {"to", "user/10"}});
    ASSERT_EQ(copied->status, 200) << copied->body;
    EXPECT_EQ(json::parse(copied->body), json({{"from", "user/1"},
                                               {"document_name", "first"},
                                               {"to", "user/10"},
                                               {"new_document_name", "first"}}));
    auto moved = serve.post(
        "/api/move",
        {{"box", "user/1"}, {"name", "scan0002"}, {"to", "user/10"}, {"new_name", "second"}});
    ASSERT_EQ(moved->status, 200) << moved->body;
    // Another kind is refused before anything is sent.
    const std::size_t sent = emulator_.request_count();
    // A user box and a fax box are different kinds. Serve can tell that from the request alone, so
    // it answers 400 itself and the request count stays the same.
    auto across = serve.post("/api/copy", {{"box", "user/1"}, {"name", "first"}, {"to", "fax/1"}});
    EXPECT_EQ(across->status, 400) << across->body;
    EXPECT_EQ(emulator_.request_count(), sent);
    // A name in use: the device's refusal, with what to do.
    auto taken = serve.post("/api/copy", {{"box", "user/1"}, {"name", "first"}, {"to", "user/10"}});
    // The 422 marks a refusal by the device, unlike the 400 above, which serve gives without
    // asking it.
    EXPECT_EQ(taken->status, 422) << taken->body;
    EXPECT_EQ(json::parse(taken->body)["error"]["device_code"], "41");
    // One name exists and one does not. The request as a whole still gives 200, and each name has
    // its own result in the order asked: "0" for the removed one, "40" for the one not found.
    auto removed = serve.post("/api/remove", {{"box", "user/1"}, {"names", {"first", "nothing"}}});
    ASSERT_EQ(removed->status, 200) << removed->body;
    const json entries = json::parse(removed->body)["removed"];
    ASSERT_EQ(entries.size(), 2u) << entries;
    EXPECT_EQ(entries[0]["remove_result"], "0");
    EXPECT_EQ(entries[1]["remove_result"], "40");

    const std::set<std::string> user1 = names_in("user/1");
    // All three must be gone for different reasons: scan0001 was renamed, scan0002 was moved and
    // first was removed. The copy of first in user/10 must survive the removal of its source.
    EXPECT_EQ(user1.count("first") + user1.count("scan0001") + user1.count("scan0002"), 0u);
    const std::set<std::string> user10 = names_in("user/10");
    EXPECT_EQ(user10.count("first"), 1u);
    EXPECT_EQ(user10.count("second"), 1u);
}

TEST_F(ServeTest, ACancelledJobIsCancelledOnTheDevice) {
    // With this script the device stays at "running", so the job cannot finish before the cancel
    // arrives.
    emulator_.device().set_job_script({"running"});
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto started = serve.post("/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"page", 3}});
    ASSERT_EQ(started->status, 202) << started->body;
    const std::string job =
        "/api/jobs/" + std::to_string(json::parse(started->body)["job"].get<int>());
    // Waits for one more request at a time until the device has a download job. A cancel sent
    // earlier could end the job before the device knew of it, and the last check would have
    // nothing to look at.
    for (std::size_t n = 1; emulator_.device().download_jobs().empty(); ++n) {
        ASSERT_TRUE(emulator_.wait_for_request(n, std::chrono::seconds(20))) << "no download";
    }
    EXPECT_EQ(serve.post(job + "/cancel", json::object())->status, 204);
    // The 204 says only that the cancel was taken, so the test waits for the job to end before it
    // looks at the result.
    const json status = serve.job_end(job);
    EXPECT_EQ(status["state"], "cancelled") << status;
    // 130 is 128 + 2, the usual shell status of a command ended by SIGINT, so a cancelled job
    // reads like a command line stopped with Ctrl-C.
    EXPECT_EQ(status["error"]["exit"], 130) << status;
    // The job exists but has no file to give, hence 409 and not the 404 of an unknown job.
    EXPECT_EQ(serve.get(job + "/file")->status, 409);
    const std::vector<mfpemu::DownloadJob> jobs = emulator_.device().download_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].job_result, "cancel");
}

TEST_F(ServeTest, AHostileDocumentNameStaysInsideItsHeaderAndItsFile) {
    // Each part aims at a different place: ../ at the path of a file, the quote at the end of the
    // quoted header value, the line break at a new header line, and the tag at a page that shows
    // the name.
    const std::string hostile = "../a\"b\r\nX-Evil: 1;<script>";
    add_sized_document(hostile, 4096, 1);
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto started = serve.post("/api/jobs", {{"box", "user/1"}, {"name", hostile}, {"page", 1}});
    ASSERT_EQ(started->status, 202) << started->body;
    const std::string job =
        "/api/jobs/" + std::to_string(json::parse(started->body)["job"].get<int>());
    const json status = serve.job_end(job);
    ASSERT_EQ(status["state"], "done") << status;
    // In JSON the name comes back unchanged, since escaping there keeps it exact. Only the header
    // needs a changed form.
    EXPECT_EQ(status["document_name"], hostile);
    // Read as sent: the HTTP library's client would decode %XX in headers.
    const std::string head = serve.raw_head(job + "/file");
    ASSERT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_EQ(head.find("\r\nX-Evil"), std::string::npos) << head;
    const std::string field = "\r\nContent-Disposition: ";
    const auto at = head.find(field);
    ASSERT_NE(at, std::string::npos) << head;
    // The field begins with the line break before the header, so the search for the end starts two
    // characters on, or it would find that same break. With at = 100, a field of 23 characters and
    // the end at 180, this takes 180 - 100 - 23 = 57 characters from 123.
    const std::string disposition =
        head.substr(at + field.size(), head.find("\r\n", at + 2) - at - field.size());
    EXPECT_EQ(disposition.find('<'), std::string::npos) << disposition;
    EXPECT_EQ(disposition.rfind("attachment; filename=\"", 0), 0u) << disposition;
    // One quoted name, then the exact one percent-encoded.
    EXPECT_EQ(std::count(disposition.begin(), disposition.end(), '"'), 2) << disposition;
    // The dots need no encoding, while / becomes %2F, the quote %22 and the line break %0D%0A. The
    // ending _1.pdf comes from page 1 and from pdf as the type when the request names none.
    EXPECT_NE(
        disposition.find("filename*=UTF-8''..%2Fa%22b%0D%0AX-Evil%3A%201%3B%3Cscript%3E_1.pdf"),
        std::string::npos)
        << disposition;
    EXPECT_EQ(serve.get(job + "/file")->body.size(), 4096u);
}

TEST_F(ServeTest, TheApiRefusesWhatTheCommandLineRefusesBeforeTheDeviceIsAsked) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    // The command line's own refusal: the same line comes back.
    const RunResult cli = run({"doc", "cp", "polling", "x", "polling"});
    ASSERT_EQ(cli.exit_code, 64) << shown(cli);
    // Taken after the run of the command line, so that whatever that run sent does not count
    // against serve.
    const std::size_t before = emulator_.request_count();
    auto polling = serve.post("/api/copy", {{"box", "polling"}, {"name", "x"}, {"to", "polling"}});
    ASSERT_EQ(polling->status, 400) << polling->body;
    const json error = json::parse(polling->body)["error"];
    EXPECT_EQ(error["exit"], 64);
    // The text of the API error must occur word for word in what the command line prints, which
    // ties the two messages together: a change to one alone fails here.
    EXPECT_NE(cli.err.find(error["what"].get<std::string>()), std::string::npos)
        << cli.err << error;

    // The length is given because a string built from the bare literal would end at the zero byte:
    // six letters, the zero and the x make 8.
    const std::string nul("report\0x", 8);
    // The lists are refused whole: scan0001 beside the number 5 must not be removed first, which
    // the request count at the end shows. The password literal is split after its zero byte
    // because \0 followed by 34 would be read as one octal escape; the 5 counts 12, the zero and
    // 34.
    const std::vector<std::pair<std::string, json>> posts = {
        {"/api/move", {{"box", "polling"}, {"name", "x"}, {"to", "polling"}}},
        {"/api/copy", {{"box", "user/1"}, {"name", "report"}, {"to", "fax/1"}}},
        {"/api/copy", {{"box", "user/1"}, {"name", "report"}, {"to", "user/10"}, {"overwrite", 1}}},
        {"/api/copy", {{"box", "user/1"}, {"name", "report"}, {"to", "user/10"}, {"new_name", 5}}},
        {"/api/rename", {{"box", "user/1"}, {"name", nul}, {"new_name", "y"}}},
        {"/api/rename", {{"box", "user/1"}, {"name", "report"}, {"new_name", nul}}},
        {"/api/remove", {{"box", "user/1"}, {"names", {"scan0001", 5}}}},
        {"/api/remove", {{"box", "user/1"}, {"names", {nul}}}},
        {"/api/remove", {{"box", "user/1"}, {"names", json::array()}}},
        {"/api/remove", {{"box", "user/1"}, {"names", "scan0001"}}},
        {"/api/box-password",
         {{"box", "user/2"},
          {"password", std::string("12\0"
                                   "34",
                                   5)}}},
        {"/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"page", -1}}},
        {"/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"page", 1.5}}},
        {"/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"page", "2"}}},
        {"/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"page", 1000000000}}},
        {"/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"type", "gif"}}},
        {"/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"type", 3}}},
        {"/api/jobs", {{"box", "user/1"}, {"name", nul}}},
    };
    for (const auto& [path, body] : posts) {
        SCOPED_TRACE(path + " " + body.dump());
        auto res = serve.post(path, body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << res->body;
        EXPECT_EQ(json::parse(res->body)["error"]["exit"], 64) << res->body;
    }
    // Here %00 puts the zero byte into a query value once it is decoded, as the posts above do in
    // JSON. The preview paths differ from the good one at the end of the test only in their page.
    for (const std::string path :
         {"/api/preview?box=user/1&name=report&saved=x&page=0",
          "/api/preview?box=user/1&name=report&saved=x&page=-1",
          "/api/preview?box=user/1&name=report&saved=x&page=1000000000",
          "/api/document?box=user/1&name=report%00x", "/api/documents?box=user/01%00"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(serve.get(path)->status, 400) << serve.get(path)->body;
    }
    EXPECT_EQ(emulator_.request_count(), before) << "a refused request reached the device";
    // The device is asked once the request is good.
    EXPECT_EQ(serve.get("/api/preview?box=user/1&name=report&saved=x&page=1")->status, 200);
}

TEST_F(ServeTest, ADocumentOfMorePagesThanTheCommandLineFetchesIsRefusedAsItIs) {
    // A device that claims four billion pages for a small document.
    add_sized_document("huge", 4096, 4000000000u);
    // Sets the standard for serve: the command line gives up with exit 76, and the job below must
    // end with the same code.
    const RunResult cli = run({"get", "user/1", "huge", "--all-pages", "-o", scratch_.string()});
    ASSERT_EQ(cli.exit_code, 76) << shown(cli);
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto started = serve.post("/api/jobs", {{"box", "user/1"}, {"name", "huge"}});
    // The job is accepted because nothing in the request is wrong; the page count is known only
    // once the device has been asked. The refusal therefore appears in the job's state and not in
    // the answer to the POST.
    ASSERT_EQ(started->status, 202) << started->body;
    const json status =
        serve.job_end("/api/jobs/" + std::to_string(json::parse(started->body)["job"].get<int>()));
    EXPECT_EQ(status["state"], "failed") << status;
    EXPECT_EQ(status["error"]["exit"], 76) << status;
    EXPECT_NE(status["error"]["what"].get<std::string>().find("4000000000 pages"),
              std::string::npos)
        << status;
    EXPECT_TRUE(emulator_.device().download_jobs().empty()) << "a page was fetched";
    EXPECT_EQ(serve.get("/api/device")->status, 200);
}

TEST_F(ServeTest, AJobNumberThatNoJobHasIsNotFound) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    // The numbers stand around the limits of integer types: 2147483647 is the largest signed
    // 32-bit value, the next is one above it, and the last does not fit even in 64 bits. Each must
    // give 404 and not an error from parsing the number.
    for (const std::string job : {"7", "0", "2147483647", "2147483648", "99999999999999999999"}) {
        SCOPED_TRACE(job);
        for (const std::string& path : {"/api/jobs/" + job, "/api/jobs/" + job + "/file"}) {
            auto res = serve.get(path);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 404) << path << " " << res->body;
            EXPECT_EQ(json::parse(res->body)["error"]["exit"], 64) << res->body;
        }
        EXPECT_EQ(serve.post("/api/jobs/" + job + "/cancel", json::object())->status, 404);
    }
}

TEST_F(ServeTest, ARequestMustArriveWithinItsDeadline) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    RawClient slow(serve.port());
    ASSERT_TRUE(slow.connected());
    // A byte every 200 ms: the whole request would take about 40 s; the
    // server gives it 10.
    const std::string request = serve.request_text("/api/device", std::string(80, ' ') + "\r\n");
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> answer;
    std::size_t sent = 0;
    // The loop ends in one of three ways: an answer came, the connection no longer takes bytes, or
    // the whole request went out. Only the last leaves sent equal to the size, which the check
    // below counts as a failure.
    for (; sent < request.size() && !answer; ++sent) {
        if (!slow.send_text(request.substr(sent, 1))) break;
        // Waiting for an answer also sets the pace: each round without one takes the 200 ms
        // between two bytes.
        answer = slow.answer(std::chrono::milliseconds(200));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(sent, request.size()) << "the whole request was read";
    // The server may send an error or simply close the connection, so an answer is not required.
    // If there is one, it must not be a success.
    if (answer) {
        EXPECT_EQ(answer->find("200 OK"), std::string::npos) << *answer;
    }
    // 25 s lies between the 10 s deadline and the 40 s of a complete request, so a slow machine
    // still passes but a server without a deadline does not.
    EXPECT_LT(took, std::chrono::seconds(25));
    // A client that takes its time does not hold the others.
    EXPECT_EQ(serve.get("/api/device")->status, 200);
}

TEST_F(ServeTest, SlowClientsKeepNeitherThePageOutNorTheStopWaiting) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    // 200 clients that send their headers a byte at a time, one that sends nothing.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawClient>(serve.port()));
        ASSERT_TRUE(slow.back()->connected());
        // The Host line is left unfinished, so the server cannot answer and has to keep waiting.
        // The result of the send is not checked, since the server may already have closed this
        // connection to make room.
        slow.back()->send_text("GET /api/boxes HTTP/1.1\r\nHost: 127.0.0.1:");
    }
    RawClient silent(serve.port());
    ASSERT_TRUE(silent.connected());
    // Sends them a byte each, again and again, until the test ends whichever way.
    struct Trickle {
        std::atomic<bool> done{false};
        std::thread thread;
        // A failed ASSERT returns from the test early, and destroying a thread that was not joined
        // ends the whole process, so the join stands in a destructor. The object is declared after
        // the clients and is therefore destroyed before them, which means the thread has ended
        // before they go.
        ~Trickle() {
            done = true;
            if (thread.joinable()) thread.join();
        }
    } trickle;
    trickle.thread = std::thread([&] {
        while (!trickle.done) {
            // Each byte only makes the port in the Host line longer, so the headers never end, yet
            // no client falls silent for long.
            for (auto& client : slow) client->send_text("1");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // The page still gets its answers, quickly enough for a person.
    httplib::Client page("127.0.0.1", serve.port());
    // The limits make the test fail with a missing result, and not hang, if the slow clients keep
    // the page out.
    page.set_connection_timeout(5, 0);
    page.set_read_timeout(5, 0);
    const httplib::Headers headers = {{"Host", "127.0.0.1:" + std::to_string(serve.port())},
                                      {"X-Mfpbox-Token", serve.token()}};
    for (const char* path : {"/api/boxes", "/api/documents?box=user/1", "/", "/app.js"}) {
        auto res = page.Get(path, headers);
        ASSERT_TRUE(res) << path << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200) << path;
    }
    // A stop closes them all at once, whatever they do.
    serve.child().send_signal(SIGTERM);
    // 3 s is shorter than the 10 s a request may take to arrive, so a server that let the open
    // requests run into their deadline would be too late.
    const std::optional<int> status = serve.child().wait(std::chrono::seconds(3));
    ASSERT_TRUE(status) << "serve still runs 3 s after SIGTERM";
    EXPECT_EQ(*status, 0) << serve.child().err();
}

// Connections that wait give way to new ones; the ones at work do not.
TEST(ServeConnectionsTest, TheLongestWaitingGivesWayAndAStopClosesEveryOne) {
    struct Pair {
        int ours = -1;  // what the server holds
        int peer = -1;  // the client's end, which sees the shutdown
    };
    // With room for three, five pairs cover each case: three fill the room, the fourth pushes one
    // out, and the fifth is first refused and later admitted.
    std::vector<Pair> pairs(5);
    for (Pair& p : pairs) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        p = {fds[0], fds[1]};
    }
    // recv gives 0 only when the other side has ended the stream. On an open connection without
    // data MSG_DONTWAIT makes it fail with -1 at once, so the check neither blocks nor mistakes
    // silence for a close.
    const auto shut = [](const Pair& p) {
        char byte;
        return recv(p.peer, &byte, 1, MSG_DONTWAIT) == 0;
    };
    serve::OpenConnections open(3);
    ASSERT_TRUE(open.admit(pairs[0].ours));
    ASSERT_TRUE(open.admit(pairs[1].ours));
    ASSERT_TRUE(open.admit(pairs[2].ours));
    open.working(pairs[0].ours);  // the oldest, but at work
    open.waiting(pairs[1].ours);  // waits again: now newer than pairs[2]
    EXPECT_TRUE(open.admit(pairs[3].ours));
    EXPECT_TRUE(shut(pairs[2])) << "the longest waiting one was not closed";
    EXPECT_FALSE(shut(pairs[0]));
    EXPECT_FALSE(shut(pairs[1]));
    // The one pushed out no longer counts: 3 + 1 - 1 is 3 again.
    EXPECT_EQ(open.count(), 3u);
    // All at work: a new one is refused and nobody is closed.
    open.working(pairs[1].ours);
    open.working(pairs[3].ours);
    EXPECT_FALSE(open.admit(pairs[4].ours));
    EXPECT_FALSE(shut(pairs[0]) || shut(pairs[1]) || shut(pairs[3]));
    // One leaves: room again.
    open.release(pairs[3].ours);
    EXPECT_TRUE(open.admit(pairs[4].ours));
    open.close_all();
    // These three were still held at the stop. Pair 2 was shut earlier and pair 3 had been
    // released, so neither says anything about close_all.
    for (const int at : {0, 1, 4}) EXPECT_TRUE(shut(pairs[at])) << at;
    EXPECT_FALSE(open.admit(pairs[3].ours)) << "taken in while stopping";
    // The test owns both ends of all five pairs and closes them here, those already shut down too:
    // a shutdown ends the stream but does not free the descriptor.
    for (const Pair& p : pairs) {
        close(p.ours);
        close(p.peer);
    }
}

class ServeStopTest : public ServeTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServeStopTest, ASignalCancelsTheDownloadOnTheDeviceAndExitsZero) {
    // The device never finishes preparing the file.
    emulator_.device().set_job_script({"running"});
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto started = serve.post("/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"page", 1}});
    ASSERT_EQ(started->status, 202) << started->body;
    // A status poll in the records shows that the download has begun on the device and that serve
    // is waiting for it, the state in which the signal is meant to arrive.
    const auto polled = [&] {
        for (const mfpemu::RequestRecord& r : emulator_.requests()) {
            if (r.method == "getDownloadStatus") return true;
        }
        return false;
    };
    // The records are searched again after each further request, so the signal goes out soon after
    // the first poll and no fixed sleep is needed.
    for (std::size_t n = 1; !polled(); ++n) {
        ASSERT_TRUE(emulator_.wait_for_request(n, std::chrono::seconds(20))) << "no poll came";
    }
    serve.child().send_signal(GetParam());
    const std::optional<int> status = serve.child().wait(std::chrono::seconds(20));
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 0) << serve.child().err();
    EXPECT_NE(serve.child().err().find("stopped"), std::string::npos) << serve.child().err();
    bool told = false;
    for (const mfpemu::RequestRecord& r : emulator_.requests()) {
        // The records are read after the child has exited, so the message must have gone out
        // before the process ended. The method alone is not enough, since a finished download
        // could end with the same call; JobResult has to say cancel.
        told = told || (r.method == "finishDownload" && r.value("JobResult") == "cancel");
    }
    EXPECT_TRUE(told) << "the device was not told that the job was cancelled";
}

// The generator gives the two cases readable names, so a failure shows SIGTERM or SIGINT and not
// an index.
INSTANTIATE_TEST_SUITE_P(Signals, ServeStopTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "SIGTERM" : "SIGINT";
                         });

}  // namespace
}  // namespace mfpbox::testing
