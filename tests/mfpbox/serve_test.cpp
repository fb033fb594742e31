// mfpbox serve as a child process: who gets in (token, cookie, Host), the
// address it takes, the error objects of its API, and how it stops.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "mfpbox_fixture.h"
#include "support/child_process.h"

namespace mfpbox::testing {
namespace {

using nlohmann::json;
using tarnwick::testing::ChildOptions;
using tarnwick::testing::ChildProcess;

constexpr auto kStartTimeout = std::chrono::seconds(30);

// One `mfpbox serve`, bounded by --seconds so that it ends even when the
// test dies; the address it printed taken apart.
class ServeChild {
  public:
    explicit ServeChild(const std::vector<std::string>& args) : child_(options(args)) {
        const std::optional<std::string> line = child_.read_line(kStartTimeout);
        if (!line) return;
        url_ = *line;
        // "http://HOST:PORT/...", an IPv6 host in brackets.
        const auto host_end =
            url_.compare(0, 8, "http://[") == 0 ? url_.find(']', 7) + 1 : url_.find(':', 7);
        host_ = url_.substr(7, host_end - 7);
        const auto port_at = host_end + 1;
        port_ = std::stoi(url_.substr(port_at, url_.find('/', port_at) - port_at));
        token_ = url_.substr(url_.find("token=") + 6);
    }

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& url() const { return url_; }
    const std::string& token() const { return token_; }
    ChildProcess& child() { return child_; }

    // A client that names the server as the browser does, with the cookie.
    httplib::Result get(const std::string& path, bool with_cookie = true,
                        const std::string& host = "") {
        return client().Get(path.c_str(), headers(with_cookie, host));
    }
    httplib::Result post(const std::string& path, const json& body, bool with_cookie = true) {
        return client().Post(path.c_str(), headers(with_cookie, ""), body.dump(),
                             "application/json");
    }

    // A job's state once it ended (or at the deadline), polled as the page
    // polls it, paced; seen gets every state read on the way.
    json job_end(const std::string& path, const std::function<void(const json&)>& seen = {}) {
        json status;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            status = json::parse(get(path)->body);
            if (seen) seen(status);
            const std::string state = status.value("state", "");
            if (state != "waiting" && state != "receiving" && state != "joining") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }

    // The status line and headers of a GET, as the server wrote them.
    std::string raw_head(const std::string& path) const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string got;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            timeval limit{30, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const std::string request =
                "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                "\r\nCookie: mfpbox_token=" + token_ + "\r\nConnection: close\r\n\r\n";
            if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
                char buffer[4096];
                ssize_t n = 0;
                while (got.find("\r\n\r\n") == std::string::npos &&
                       (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
                    got.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        close(fd);
        return got.substr(0, got.find("\r\n\r\n") + 2);
    }

  private:
    static ChildOptions options(const std::vector<std::string>& args) {
        ChildOptions o;
        o.argv = {MFPBOX_PATH};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.argv.insert(o.argv.end(), {"--seconds", "90"});
        o.env = base_environment();
        o.new_session = true;
        return o;
    }
    httplib::Client& client() {
        if (!client_) {
            const bool ipv6 = host_.front() == '[';
            client_ = std::make_unique<httplib::Client>(
                ipv6 ? host_.substr(1, host_.size() - 2) : host_, port_);
            client_->set_read_timeout(30, 0);
        }
        return *client_;
    }
    httplib::Headers headers(bool with_cookie, const std::string& host) const {
        httplib::Headers h;
        h.emplace("Host", host.empty() ? host_ + ":" + std::to_string(port_) : host);
        if (with_cookie) h.emplace("Cookie", "mfpbox_token=" + token_);
        return h;
    }

    ChildProcess child_;
    std::string url_;
    std::string host_;  // as the address printed it: "127.0.0.1", "[::1]"
    int port_ = 0;
    std::string token_;
    std::unique_ptr<httplib::Client> client_;
};

class ServeTest : public MfpboxTest {
  protected:
    std::vector<std::string> on_emulator(std::vector<std::string> args) const {
        std::vector<std::string> all{"-d", emulator_.address(), "serve"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

TEST_F(ServeTest, EveryPathWithoutTheTokenOrWithAForeignHostIsForbidden) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    EXPECT_EQ(serve.url().rfind("http://127.0.0.1:", 0), 0u) << serve.url();
    EXPECT_EQ(serve.token().size(), 32u);

    const std::vector<std::string> paths = {"/",
                                            "/index.html",
                                            "/app.js",
                                            "/api/boxes",
                                            "/api/documents?box=user/1",
                                            "/api/thumbnail?box=user/1&name=report&saved=x",
                                            "/api/jobs/1",
                                            "/no/such/path"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        auto none = serve.get(path, false);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 403);
        auto wrong = serve.get(path + (path.find('?') == std::string::npos ? "?" : "&") +
                                   "token=" + std::string(32, '0'),
                               false);
        EXPECT_EQ(wrong->status, 403);
        // A DNS name rebound to 127.0.0.1, another port, a missing Host.
        for (const std::string& host : {std::string("evil.example:") + std::to_string(serve.port()),
                                        std::string("127.0.0.1:1"), std::string("localhost")}) {
            auto foreign = serve.get(path, true, host);
            EXPECT_EQ(foreign->status, 403) << host;
        }
    }
    auto posted = serve.post("/api/remove", {{"box", "user/1"}, {"names", {"report"}}}, false);
    EXPECT_EQ(posted->status, 403);
    EXPECT_EQ(emulator_.request_count(), 0u) << "nothing may reach the device";

    // The token once in the query: a cookie, and the address without it.
    auto first = serve.get("/?token=" + serve.token(), false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/");
    const std::string cookie = first->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("mfpbox_token=" + serve.token()), std::string::npos);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

    auto page = serve.get("/");
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script src=\"/app.js\""), std::string::npos);
    const std::string csp = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << csp;
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << csp;
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(serve.get("/", true, "localhost:" + std::to_string(serve.port()))->status, 200);
}

TEST_F(ServeTest, ListenAddressesAreCheckedAndASecondServerOnThePortFailsClearly) {
    ServeChild first(on_emulator({}));
    ASSERT_TRUE(first.started()) << first.child().err();
    const std::string taken = "127.0.0.1:" + std::to_string(first.port());

    struct Case {
        std::string listen;
        int exit;
        std::string says;
    };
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
    EXPECT_EQ(serve.get("/api/device", true, "localhost:" + port)->status, 200);
    EXPECT_EQ(serve.get("/api/device", true, "127.0.0.1:" + port)->status, 403);
    EXPECT_EQ(serve.get("/api/device", true, "evil.example:" + port)->status, 403);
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
        const RunResult cli = run(args);
        ASSERT_EQ(cli.exit_code, 0) << shown(cli);
        EXPECT_EQ(json::parse(res->body), json::parse(cli.out));
    }
}

TEST_F(ServeTest, ThumbnailsComeInOneRequestPerBoxAndAreCached) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    const json docs = json::parse(serve.get("/api/documents?box=user/1")->body);
    ASSERT_GT(docs["documents"].size(), 1u);
    const std::size_t before = emulator_.request_count();
    for (int round = 0; round < 2; ++round) {
        for (const json& doc : docs["documents"]) {
            const std::string name = doc["document_name"];
            auto res = serve.get("/api/thumbnail?box=user/1&name=" + name +
                                 "&saved=" + doc["save_date"].get<std::string>());
            ASSERT_EQ(res->status, 200) << name << " " << res->body;
            EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
            EXPECT_EQ(res->body.substr(1, 3), "PNG") << name;
        }
    }
    const std::vector<mfpemu::RequestRecord> sent = emulator_.requests();
    std::size_t thumbnail_calls = 0;
    for (std::size_t i = before; i < sent.size(); ++i) {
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
    expected["box_password_needed"] = true;
    EXPECT_EQ(error, expected);
    const RunResult cli = run({"docs", "user/2"});
    EXPECT_NE(cli.err.find(error["hint"].get<std::string>()), std::string::npos) << cli.err << "\n"
                                                                                 << error.dump();
    EXPECT_EQ(serve.post("/api/box-password", {{"box", "user/2"}, {"password", "9999"}})->status,
              204);
    EXPECT_EQ(serve.get("/api/documents?box=user/2")->status, 422);
    EXPECT_EQ(serve.post("/api/box-password", {{"box", "user/2"}, {"password", "1234"}})->status,
              204);
    EXPECT_EQ(serve.get("/api/documents?box=user/2")->status, 200);

    // Busy: HTTP 503 from the device.
    emulator_.arm(mfpemu::Misbehaviour::unavailable());
    auto busy = serve.get("/api/boxes");
    ASSERT_EQ(busy->status, 503) << busy->body;
    error = json::parse(busy->body)["error"];
    EXPECT_EQ(error["exit"], 75);
    EXPECT_FALSE(error["hint"].get<std::string>().empty());

    // Bad requests of the page.
    EXPECT_EQ(serve.get("/api/documents?box=user/x")->status, 400);
    EXPECT_EQ(serve.get("/api/documents")->status, 400);
    EXPECT_EQ(serve.post("/api/remove", {{"box", "user/1"}})->status, 400);
    EXPECT_EQ(serve.get("/api/nothing")->status, 404);
}

TEST_F(ServeTest, AnUnreachableDeviceGivesTheErrorObject) {
    // A port nothing listens on: the emulator's, once stopped.
    emulator_.stop();
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto res = serve.get("/api/boxes");
    ASSERT_EQ(res->status, 502) << res->body;
    const json error = json::parse(res->body)["error"];
    EXPECT_EQ(error["exit"], 69);
    EXPECT_NE(error["hint"].get<std::string>().find("-d HOST"), std::string::npos) << error;
}

TEST_F(ServeTest, ADownloadJobReportsProgressAndKeepsTheDevicesBytes) {
    add_sized_document("big", 3 << 20, 2);
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto started =
        serve.post("/api/jobs", {{"box", "user/1"}, {"name", "big"}, {"page", 2}, {"type", "png"}});
    ASSERT_EQ(started->status, 202) << started->body;
    const int job = json::parse(started->body)["job"];
    // Polled as the page polls it, paced, until it ends or the deadline.
    std::set<double> fractions;
    const json status = serve.job_end("/api/jobs/" + std::to_string(job), [&](const json& seen) {
        fractions.insert(seen["fraction"].get<double>());
    });
    ASSERT_EQ(status["state"], "done") << status;
    EXPECT_EQ(status["fraction"], 1.0);
    for (double f : fractions) EXPECT_TRUE(f >= 0.0 && f <= 1.0) << f;
    auto file = serve.get("/api/jobs/" + std::to_string(job) + "/file");
    ASSERT_EQ(file->status, 200);
    EXPECT_NE(file->get_header_value("Content-Disposition").find("big_2.png"), std::string::npos);
    // The device's own bytes of the file its job prepared.
    const std::vector<mfpemu::DownloadJob> served = emulator_.device().download_jobs();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].page, 2u);
    EXPECT_EQ(served[0].job_result, "finish");
    const std::string expected = served[0].file.bytes();
    EXPECT_EQ(file->body.size(), std::size_t{3} << 20);
    EXPECT_TRUE(file->body == expected);
}

TEST_F(ServeTest, RenameCopyMoveAndRemoveChangeTheDevice) {
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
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
    auto across = serve.post("/api/copy", {{"box", "user/1"}, {"name", "first"}, {"to", "fax/1"}});
    EXPECT_EQ(across->status, 400) << across->body;
    EXPECT_EQ(emulator_.request_count(), sent);
    // A name in use: the device's refusal, with what to do.
    auto taken = serve.post("/api/copy", {{"box", "user/1"}, {"name", "first"}, {"to", "user/10"}});
    EXPECT_EQ(taken->status, 422) << taken->body;
    EXPECT_EQ(json::parse(taken->body)["error"]["device_code"], "41");
    auto removed = serve.post("/api/remove", {{"box", "user/1"}, {"names", {"first", "nothing"}}});
    ASSERT_EQ(removed->status, 200) << removed->body;
    const json entries = json::parse(removed->body)["removed"];
    ASSERT_EQ(entries.size(), 2u) << entries;
    EXPECT_EQ(entries[0]["remove_result"], "0");
    EXPECT_EQ(entries[1]["remove_result"], "40");

    const std::set<std::string> user1 = names_in("user/1");
    EXPECT_EQ(user1.count("first") + user1.count("scan0001") + user1.count("scan0002"), 0u);
    const std::set<std::string> user10 = names_in("user/10");
    EXPECT_EQ(user10.count("first"), 1u);
    EXPECT_EQ(user10.count("second"), 1u);
}

TEST_F(ServeTest, ACancelledJobIsCancelledOnTheDevice) {
    emulator_.device().set_job_script({"running"});
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto started = serve.post("/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"page", 3}});
    ASSERT_EQ(started->status, 202) << started->body;
    const std::string job =
        "/api/jobs/" + std::to_string(json::parse(started->body)["job"].get<int>());
    for (std::size_t n = 1; emulator_.device().download_jobs().empty(); ++n) {
        ASSERT_TRUE(emulator_.wait_for_request(n, std::chrono::seconds(20))) << "no download";
    }
    EXPECT_EQ(serve.post(job + "/cancel", json::object())->status, 204);
    const json status = serve.job_end(job);
    EXPECT_EQ(status["state"], "cancelled") << status;
    EXPECT_EQ(status["error"]["exit"], 130) << status;
    EXPECT_EQ(serve.get(job + "/file")->status, 400);
    const std::vector<mfpemu::DownloadJob> jobs = emulator_.device().download_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].job_result, "cancel");
    EXPECT_EQ(serve.post("/api/jobs/999/cancel", json::object())->status, 400);
}

TEST_F(ServeTest, AHostileDocumentNameStaysInsideItsHeaderAndItsFile) {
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
    EXPECT_EQ(status["document_name"], hostile);
    // Read as sent: the HTTP library's client would decode %XX in headers.
    const std::string head = serve.raw_head(job + "/file");
    ASSERT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_EQ(head.find("\r\nX-Evil"), std::string::npos) << head;
    const std::string field = "\r\nContent-Disposition: ";
    const auto at = head.find(field);
    ASSERT_NE(at, std::string::npos) << head;
    const std::string disposition =
        head.substr(at + field.size(), head.find("\r\n", at + 2) - at - field.size());
    EXPECT_EQ(disposition.find('<'), std::string::npos) << disposition;
    EXPECT_EQ(disposition.rfind("attachment; filename=\"", 0), 0u) << disposition;
    // One quoted name, then the exact one percent-encoded.
    EXPECT_EQ(std::count(disposition.begin(), disposition.end(), '"'), 2) << disposition;
    EXPECT_NE(
        disposition.find("filename*=UTF-8''..%2Fa%22b%0D%0AX-Evil%3A%201%3B%3Cscript%3E_1.pdf"),
        std::string::npos)
        << disposition;
    EXPECT_EQ(serve.get(job + "/file")->body.size(), 4096u);
}

class ServeStopTest : public ServeTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServeStopTest, ASignalCancelsTheDownloadOnTheDeviceAndExitsZero) {
    // The device never finishes preparing the file.
    emulator_.device().set_job_script({"running"});
    ServeChild serve(on_emulator({}));
    ASSERT_TRUE(serve.started()) << serve.child().err();
    auto started = serve.post("/api/jobs", {{"box", "user/1"}, {"name", "report"}, {"page", 1}});
    ASSERT_EQ(started->status, 202) << started->body;
    const auto polled = [&] {
        for (const mfpemu::RequestRecord& r : emulator_.requests()) {
            if (r.method == "getDownloadStatus") return true;
        }
        return false;
    };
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
        told = told || (r.method == "finishDownload" && r.value("JobResult") == "cancel");
    }
    EXPECT_TRUE(told) << "the device was not told that the job was cancelled";
}

INSTANTIATE_TEST_SUITE_P(Signals, ServeStopTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "SIGTERM" : "SIGINT";
                         });

}  // namespace
}  // namespace mfpbox::testing
