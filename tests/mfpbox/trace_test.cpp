// --trace: every exchange in a JSON-lines file that can be sent safely: no
// password, proxy credential or download token in it, the same secret always
// the same placeholder, the file private, bounded, and never a link's target.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mfpbox_fixture.h"
#include "support/squid_fixture.h"

namespace mfpbox::testing {
namespace {

using nlohmann::json;

constexpr const char* kPassword = "Pw-trace&7Qx";  // the account's (XML escapes it)
constexpr const char* kBoxPassword = "Bx-trace-3Lm";
constexpr const char* kProxyUser = "pat-proxy";
constexpr const char* kProxyPassword = "Px-trace-8Rt";

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<json> lines_of(const std::string& text) {
    std::vector<json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    char two[3];
    for (unsigned char byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

std::string unbase64(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return "";
    std::size_t pad = 0;
    while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

class TraceTest : public MfpboxTest {
  protected:
    void SetUp() override {
        MfpboxTest::SetUp();
        // Its login makes the download paths carry a token.
        add_protected_device(kPassword, kBoxPassword, 70000);
        pass_ = write_file("pass", std::string(kPassword) + "\n");
        box_pass_ = write_file("box-pass", std::string(kBoxPassword) + "\n");
        trace_ = (scratch_ / "trace.jsonl").string();
    }

    std::vector<std::string> logged_in(std::vector<std::string> command) const {
        std::vector<std::string> args = {
            "--trace", trace_, "-u", "carol", "--password-file", pass_, "--box-password-file",
            box_pass_};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }

    std::string pass_;
    std::string box_pass_;
    std::string trace_;
};

// Every kind of secret at once: the account's and the box's passwords in the
// envelopes, the proxy's credentials, the download token in answers and the
// file's path. None is in the trace; each has one placeholder throughout.
TEST_F(TraceTest, NoSecretInTheTraceAndEachHasOnePlaceholder) {
    tarnwick::testing::SquidProxy squid(
        tarnwick::testing::SquidProxy::Account{kProxyUser, kProxyPassword});
    std::string error;
    ASSERT_TRUE(squid.start(error)) << error;
    const std::string proxy_pass = write_file("proxy-pass", std::string(kProxyPassword) + "\n");
    const std::string dir = (scratch_ / "out").string();
    std::vector<std::string> args = {"--proxy", "--proxy-user", kProxyUser, "--proxy-password-file",
                                     proxy_pass};
    for (const std::string& arg : logged_in({"get", "user/30", "ledger", "--output-dir", dir})) {
        args.push_back(arg);
    }
    RunOptions options = on_device(args);
    options.env["http_proxy"] = "http://" + squid.address() + "/";
    const RunResult r = run_piped(options);
    ASSERT_EQ(r.exit_code, 0) << shown(r);

    const auto jobs = emulator_.device().download_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // "/download/<id>/<token>/<name>": the token is the part after the id.
    const std::string& path = jobs[0].path;
    const auto token_at = path.find('/', std::string("/download/").size()) + 1;
    const std::string token = path.substr(token_at, path.find('/', token_at) - token_at);
    ASSERT_GE(token.size(), 16u) << path;

    const std::string text = read_all(trace_);
    for (const std::string& secret :
         {std::string(kPassword), std::string("Pw-trace&amp;7Qx"), std::string(kBoxPassword),
          std::string(kProxyUser), std::string(kProxyPassword), token}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    }
    // User names stay without --trace-anonymise.
    EXPECT_NE(text.find("<UserName>carol</UserName>"), std::string::npos);

    // The same secret, the same placeholder, in every envelope that sent it.
    std::set<std::string> user_passwords;
    std::set<std::string> box_passwords;
    bool token_in_file_path = false;
    const auto lines = lines_of(text);
    ASSERT_GE(lines.size(), 5u);
    for (const json& line : lines) {
        if (line.value("kind", "") == "file") {
            token_in_file_path =
                line["path"].get<std::string>().find("/<token-1>/") != std::string::npos;
            continue;
        }
        if (line.value("kind", "") != "soap") continue;
        const std::string body = line["request"]["body"];
        for (auto [element, into] : {std::pair{"UserPassword", &user_passwords},
                                     std::pair{"BoxPassword", &box_passwords}}) {
            const std::string open = std::string("<") + element + ">";
            const auto at = body.find(open);
            if (at == std::string::npos) continue;
            const auto end = body.find('<', at + open.size());
            into->insert(body.substr(at + open.size(), end - at - open.size()));
        }
    }
    // (The proxy's user and password were numbered first.)
    ASSERT_EQ(user_passwords.size(), 1u);
    ASSERT_EQ(box_passwords.size(), 1u);
    EXPECT_EQ(user_passwords.begin()->rfind("&lt;password-", 0), 0u) << *user_passwords.begin();
    EXPECT_EQ(box_passwords.begin()->rfind("&lt;password-", 0), 0u) << *box_passwords.begin();
    EXPECT_NE(*user_passwords.begin(), *box_passwords.begin());
    EXPECT_TRUE(token_in_file_path);
}

// With --trace-anonymise the user's name goes too; the first line names the
// tool, the library, the device and the date; the file is the user's alone.
TEST_F(TraceTest, AnonymisedPrivateFileWithItsHeading) {
    const RunResult r = run(
        {"--trace-anonymise", "--trace", trace_, "-u", "carol", "--password-file", pass_, "users"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    const std::string text = read_all(trace_);
    EXPECT_EQ(text.find("carol"), std::string::npos) << text;
    EXPECT_NE(text.find("&lt;user-1&gt;"), std::string::npos) << text;
    const auto lines = lines_of(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0]["trace"], "mfpbox");
    EXPECT_EQ(lines[0]["device"], emulator_.address());
    EXPECT_FALSE(lines[0]["tool_version"].get<std::string>().empty());
    EXPECT_FALSE(lines[0]["library_version"].get<std::string>().empty());
    EXPECT_EQ(lines[0]["date"].get<std::string>().size(), 20u);
    EXPECT_EQ(lines[1]["operation"], "getUserList");
    EXPECT_EQ(lines[1]["response"]["status"], 200);
    struct stat info {};
    ASSERT_EQ(::stat(trace_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// --trace-bodies keeps the file's bytes; without it only size and digest.
TEST_F(TraceTest, BodiesOnlyWhenAsked) {
    for (bool bodies : {false, true}) {
        SCOPED_TRACE(bodies ? "--trace-bodies" : "no bodies");
        const std::string dir = (scratch_ / (bodies ? "with" : "without")).string();
        std::vector<std::string> args =
            logged_in({"get", "user/30", "ledger", "--output-dir", dir, "--json"});
        if (bodies) args.insert(args.begin(), "--trace-bodies");
        const RunResult r = run(args);
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        json file;
        for (const json& line : lines_of(read_all(trace_))) {
            if (line.value("kind", "") == "file") file = line;
        }
        ASSERT_FALSE(file.is_null());
        EXPECT_EQ(file["status"], 200);
        EXPECT_EQ(file["size"], 70000);
        EXPECT_EQ(file.contains("body_base64"), bodies);
        std::string stored;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            stored = read_all(entry.path().string());
        }
        EXPECT_EQ(file["sha256"], sha256_hex(stored));
        if (bodies) {
            EXPECT_TRUE(unbase64(file["body_base64"]) == stored);
        }
    }
}

// A link in the trace's place is refused, an existing file is replaced, and
// --trace-max-bytes holds the file to its size with a last line saying so.
TEST_F(TraceTest, LinkRefusedAndSizeBounded) {
    const std::string target = write_file("target", "keep\n");
    std::filesystem::create_symlink(target, trace_);
    const RunResult linked = run({"--trace", trace_, "boxes"});
    EXPECT_EQ(linked.exit_code, 64) << shown(linked);
    EXPECT_NE(linked.err.find("symbolic link"), std::string::npos) << linked.err;
    EXPECT_EQ(read_all(target), "keep\n");
    std::filesystem::remove(trace_);

    std::vector<std::string> args = logged_in({"boxes"});
    args.insert(args.begin(), {"--trace-max-bytes", "1500"});
    const RunResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    const std::string text = read_all(trace_);
    EXPECT_LE(text.size(), 1500u);
    const auto lines = lines_of(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back()["kind"], "truncated");
}

}  // namespace
}  // namespace mfpbox::testing
