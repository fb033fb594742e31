// mfpbox end to end against the emulator: what it prints for people and as
// JSON, what it changes on the device, and the exit code of each failure.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

using nlohmann::json;

struct HumanCase {
    std::vector<std::string> args;
    std::vector<std::string> shows;  // texts the output must hold
    std::vector<std::string> hides;  // texts it must not hold
};

TEST_F(MfpboxTest, HumanOutputShowsTheDevicesValues) {
    const std::vector<HumanCase> cases = {
        {{"users"}, {"ID", "LOGIN", "alice", "Alice Example", "adominisutoreta"}, {}},
        {{"boxes"}, {"user/1", "General", "user/10", "Scans", "fax/1", "Incoming", "polling"}, {}},
        {{"boxes", "--kind", "fax"}, {"fax/1", "Incoming"}, {"user/1", "General"}},
        {{"docs", "user/0001"}, {"scan0001", "report", "523001", "grayscale"}, {"fax0001"}},
        {{"docs", "fax/1"}, {"fax0001", "0312345678", "Head Office"}, {}},
        {{"docs", "polling"}, {"poll0001", "Branch"}, {}},
        {{"box", "show", "user/1"}, {"General", "ippan", "100000", "public"}, {}},
        {{"box", "next-number", "user"}, {"user/3"}, {}},
        {{"doc", "show", "fax/1", "fax0001"}, {"200x200", "40960", "Head Office"}, {}},
    };
    for (const HumanCase& c : cases) {
        const RunResult r = run(c.args);
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        for (const std::string& text : c.shows)
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        for (const std::string& text : c.hides)
            EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(MfpboxTest, JsonOutputParsesAndHoldsTheDevicesValues) {
    json users = json::parse(run({"--json", "users"}).out);
    EXPECT_EQ(users["user_count"], 3);
    EXPECT_EQ(users["users"][1]["user_login_name"], "alice");
    EXPECT_EQ(users["users"][1]["user_name_kana"], "arisu");

    json boxes = json::parse(run({"--json", "boxes"}).out);
    EXPECT_EQ(boxes["user_box_count"], 3);
    EXPECT_EQ(boxes["boxes"][1]["box"], "user/2");
    EXPECT_EQ(boxes["boxes"][1]["security_option"], "private");
    EXPECT_EQ(boxes["boxes"].back()["box_kind"], "fax_polling_box");

    json docs = json::parse(run({"--json", "docs", "user/1"}).out);
    EXPECT_EQ(docs["document_count"], 6);
    const json& report = docs["documents"][5];
    EXPECT_EQ(report["document_name"], "report");
    EXPECT_EQ(report["page_count"], 12);
    EXPECT_EQ(report["data_size"], 523001);
    EXPECT_EQ(report["color"], "grayscale");

    // The box's own password comes back from the device; it is never printed.
    const std::string pass_file = write_file("box-pass", "1234\n");
    const RunResult shown_box =
        run({"--json", "--box-password-file", pass_file, "box", "show", "user/2"});
    ASSERT_EQ(shown_box.exit_code, 0) << shown(shown_box);
    json box = json::parse(shown_box.out);
    EXPECT_EQ(box["box_name"], "Alice");
    EXPECT_EQ(box["has_password"], true);
    EXPECT_EQ(shown_box.out.find("1234"), std::string::npos);
}

TEST_F(MfpboxTest, CommandsChangeTheDevice) {
    mfpemu::Device& device = emulator_.device();
    ASSERT_EQ(run({"box", "create", "user/20", "--name", "Projects", "--owner", "2"}).exit_code, 0);
    ASSERT_TRUE(device.box(mfpemu::BoxKind::User, "20"));
    EXPECT_EQ(device.box(mfpemu::BoxKind::User, "20")->name, "Projects");

    ASSERT_EQ(run({"box", "modify", "user/20", "--name", "Renamed"}).exit_code, 0);
    EXPECT_EQ(device.box(mfpemu::BoxKind::User, "20")->name, "Renamed");
    EXPECT_EQ(device.box(mfpemu::BoxKind::User, "20")->owner_id, "2");  // kept

    ASSERT_EQ(run({"doc", "rename", "user/1", "scan0001", "first"}).exit_code, 0);
    EXPECT_TRUE(device.document(mfpemu::BoxKind::User, "1", "first"));
    ASSERT_EQ(run({"doc", "cp", "user/1", "report", "user/20"}).exit_code, 0);
    EXPECT_TRUE(device.document(mfpemu::BoxKind::User, "20", "report"));
    ASSERT_EQ(run({"doc", "mv", "user/1", "first", "user/20", "--as", "moved"}).exit_code, 0);
    EXPECT_TRUE(device.document(mfpemu::BoxKind::User, "20", "moved"));
    EXPECT_FALSE(device.document(mfpemu::BoxKind::User, "1", "first"));
    ASSERT_EQ(run({"doc", "rm", "user/1", "scan0002"}).exit_code, 0);
    EXPECT_FALSE(device.document(mfpemu::BoxKind::User, "1", "scan0002"));
    ASSERT_EQ(run({"doc", "rm", "--all", "--yes", "user/20"}).exit_code, 0);
    EXPECT_TRUE(device.documents(mfpemu::BoxKind::User, "20").empty());
    ASSERT_EQ(run({"box", "polling", "--auto-delete", "on"}).exit_code, 0);
    EXPECT_TRUE(device.polling_box().auto_delete);
    ASSERT_EQ(run({"box", "rm", "--yes", "user/20"}).exit_code, 0);
    EXPECT_FALSE(device.box(mfpemu::BoxKind::User, "20"));

    // A removal the device refuses in part reports each entry and exits 65.
    const RunResult partial = run({"doc", "rm", "user/1", "scan0003", "missing"});
    EXPECT_EQ(partial.exit_code, 65) << shown(partial);
    EXPECT_NE(partial.out.find("removed"), std::string::npos);
    EXPECT_NE(partial.out.find("error 40"), std::string::npos);
}

TEST_F(MfpboxTest, FilesLandInTheOutputDirectory) {
    const std::string dir = (scratch_ / "out" / "deeper").string();
    add_sized_document("sized", 150000);
    const RunResult got =
        run({"--json", "get", "user/1", "sized", "--page", "3", "--output-dir", dir});
    ASSERT_EQ(got.exit_code, 0) << shown(got);
    const json files = json::parse(got.out)["files"];
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["page"], 3);
    const std::string path = files[0]["path"];
    EXPECT_EQ(path.rfind(dir + "/", 0), 0u) << path;
    EXPECT_EQ(std::filesystem::file_size(path), 150000u);
    // The job was finished as such on the device.
    ASSERT_EQ(emulator_.device().download_jobs().size(), 1u);
    EXPECT_EQ(emulator_.device().download_jobs()[0].job_result, "finish");

    const RunResult all = run({"--json", "get", "fax/1", "fax0001", "--all-pages", "--type", "tiff",
                               "--output-dir", dir});
    ASSERT_EQ(all.exit_code, 0) << shown(all);
    EXPECT_EQ(json::parse(all.out)["files"].size(), 2u);  // fax0001 has two pages

    const RunResult preview =
        run({"--json", "preview", "user/1", "report", "--page", "2", "--output-dir", dir});
    ASSERT_EQ(preview.exit_code, 0) << shown(preview);
    EXPECT_TRUE(
        std::filesystem::exists(json::parse(preview.out)["files"][0]["path"].get<std::string>()));
    EXPECT_EQ(emulator_.device().download_jobs().back().download_type, "preview");
    EXPECT_EQ(emulator_.device().download_jobs().back().page, 2u);

    const RunResult thumbs = run({"--json", "thumbs", "user/1", "--output-dir", dir});
    ASSERT_EQ(thumbs.exit_code, 0) << shown(thumbs);
    const json thumb_files = json::parse(thumbs.out)["files"];
    ASSERT_EQ(thumb_files.size(), emulator_.device().documents(mfpemu::BoxKind::User, "1").size());
    for (const json& file : thumb_files)
        EXPECT_TRUE(std::filesystem::exists(file["path"].get<std::string>()));
}

TEST_F(MfpboxTest, TourRunsThroughTheDeviceAndSaysWhereTheFilesAre) {
    const std::string dir = (scratch_ / "tour").string();
    const RunResult r = run({"tour", "--output-dir", dir});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("Alice Example"), std::string::npos);
    EXPECT_NE(r.out.find("Incoming"), std::string::npos);
    EXPECT_NE(r.out.find("The downloaded files are in " + dir), std::string::npos);
    // Its headings stand after an empty line, not after an escaped newline.
    EXPECT_NE(r.out.find("\n\n== Its boxes: mfpbox boxes\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\\x0a"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/user_box_1_report_1.PDF")) << r.out;
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // after -d ADDRESS
    std::function<void(mfpemu::Emulator&)> arm;
    int exit_code;
    std::string says;  // a text of the one error line
};

TEST_F(MfpboxTest, EachFailureClassHasItsExitCode) {
    const std::string blocker = write_file("plain-file", "x");
    const std::string wrong_pass = write_file("wrong", "9999\n");
    const std::vector<FailureCase> cases = {
        {"refused", {"docs", "user/99"}, nullptr, 65, "error 30"},
        {"wrong box password",
         {"--box-password-file", wrong_pass, "docs", "user/2"},
         nullptr,
         65,
         "error 31"},
        {"busy",
         {"users"},
         [](mfpemu::Emulator& e) { e.arm(mfpemu::Misbehaviour::unavailable()); },
         75,
         "busy"},
        {"time-out",
         {"--timeout", "0.3", "users"},
         [](mfpemu::Emulator& e) {
             e.arm(mfpemu::Misbehaviour::delayed(std::chrono::seconds(20)));
         },
         75,
         "did not answer in time"},
        {"unreadable",
         {"users"},
         [](mfpemu::Emulator& e) { e.arm(mfpemu::Misbehaviour::malformed_xml()); },
         76,
         "not a SOAP answer"},
        {"no body",
         {"users"},
         [](mfpemu::Emulator& e) { e.arm(mfpemu::Misbehaviour::no_body()); },
         76,
         "could not be read"},
        {"unexpected answer",
         {"users"},
         [](mfpemu::Emulator& e) { e.arm(mfpemu::Misbehaviour::wrong_element()); },
         76,
         "could not be read"},
        {"bad usage: no box", {"docs"}, nullptr, 64, "BOX"},
        {"bad usage: bad box", {"docs", "shelf/1"}, nullptr, 64, "user/NUMBER"},
        {"bad usage: unknown option", {"users", "--bogus"}, nullptr, 64, "--bogus"},
        {"bad usage: a mistyped command",
         {"dcos", "user/1"},
         nullptr,
         64,
         "unknown command \"dcos\"; give one of users, boxes, docs,"},
        {"bad usage: a group without its command",
         {"box"},
         nullptr,
         64,
         "box needs a command; give one of show, create,"},
        {"bad usage: --exec before the boxes takes them as its arguments",
         {"sync", "--exec", "echo", "user/1", blocker + ".d"},
         nullptr,
         64,
         "give --exec CMD ARG... last"},
        {"bad usage: page 0",
         {"get", "user/1", "report", "--page", "0"},
         nullptr,
         64,
         "--page: give a page number from 1"},
        {"bad usage: a page that is no number",
         {"get", "user/1", "report", "--page", "two"},
         nullptr,
         64,
         "--page: give a page number from 1"},
        {"unwritable output directory",
         {"get", "user/1", "report", "--output-dir", blocker + "/sub"},
         nullptr,
         73,
         "--output-dir DIR"},
        {"unwritable thumbnails directory",
         {"thumbs", "user/1", "--output-dir", blocker},
         nullptr,
         73,
         "--output-dir DIR"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        emulator_.misbehaviours().clear();
        if (c.arm) c.arm(emulator_);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << shown(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("mfpbox: "), 0u) << r.err;
        // One line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }

    RunOptions unreachable;
    unreachable.args = {"-d", "127.0.0.1:" + std::to_string(closed_port()), "users"};
    const RunResult r = run_piped(unreachable);
    EXPECT_EQ(r.exit_code, 69) << shown(r);
    EXPECT_NE(r.err.find("cannot be reached"), std::string::npos) << r.err;
}

TEST_F(MfpboxTest, HelpOfEveryCommandListsTheExitCodes) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"users", "--help"},
                                               {"box", "create", "--help"},
                                               {"get", "--help"},
                                               {"doc", "rm", "--help"},
                                               {"proxy", "explain", "--help"},
                                               {"tour", "--help"}}) {
        RunOptions options;
        options.args = args;
        const RunResult r = run_piped(options);
        EXPECT_EQ(r.exit_code, 0) << shown(r);
        EXPECT_NE(r.out.find("130  interrupted"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("75   the device is busy"), std::string::npos) << r.out;
    }
}

TEST_F(MfpboxTest, ProxyExplainNamesTheRuleWithoutContactingAnything) {
    struct Case {
        const char* host;
        const char* no_proxy;
        const char* route;
        const char* ip;    // null: shown as not resolved
        const char* says;  // in the rule
        std::vector<std::string> address_rules;
    };
    // Names under .invalid never resolve: an answer for them shows that
    // nothing was looked up.
    const Case cases[] = {
        {"10.20.30.40:8080",
         "localhost,.example.com,10.20.",
         "direct",
         "10.20.30.40",
         "10.20.",
         {}},
        {"10.20.30.40", "localhost", "proxy", "10.20.30.40", "no exception applies", {}},
        {"box.example.com:80",
         "localhost,.example.com,10.20.",
         "direct",
         nullptr,
         ".example.com",
         {}},
        {"printer.invalid", "localhost,10.20.", "proxy", nullptr, "not resolved", {"10.20."}},
        // An IPv6 address meets no IPv4 subnet entry, only entries of its text.
        {"[2001:db8::5]:8080",
         "localhost,10.20.,255.",
         "proxy",
         "2001:db8::5",
         "no exception applies",
         {}},
        {"[::1]", "localhost,::1", "direct", "::1", "::1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        RunOptions options;
        options.args = {"--json", "proxy", "explain", c.host};
        options.env = {{"http_proxy", "http://someone:secret@proxy.invalid:3128/"},
                       {"no_proxy", c.no_proxy}};
        const RunResult r = run_piped(options);
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        const json decision = json::parse(r.out);
        EXPECT_EQ(decision["route"], c.route);
        if (c.ip != nullptr) {
            EXPECT_EQ(decision["ip"], c.ip);
        } else {
            EXPECT_TRUE(decision["ip"].is_null());
        }
        EXPECT_NE(decision["rule"].get<std::string>().find(c.says), std::string::npos)
            << decision["rule"];
        if (c.address_rules.empty()) {
            EXPECT_FALSE(decision.contains("address_rules"));
        } else {
            EXPECT_EQ(decision["address_rules"].get<std::vector<std::string>>(), c.address_rules);
        }
        if (decision["route"] == "proxy") {
            EXPECT_EQ(decision["proxy"], "proxy.invalid:3128");
        }
        EXPECT_EQ(r.out.find("secret"), std::string::npos);

        options.args.erase(options.args.begin());
        const RunResult human = run_piped(options);
        EXPECT_EQ(human.exit_code, 0) << shown(human);
        EXPECT_NE(human.out.find("  because "), std::string::npos) << human.out;
        if (c.ip == nullptr) {
            EXPECT_NE(human.out.find("(not resolved)"), std::string::npos) << human.out;
        }
    }
    EXPECT_EQ(emulator_.request_count(), 0u);
}

TEST_F(MfpboxTest, ADeviceAtAnIpv6AddressIsListedAndDownloadedFrom) {
    mfpemu::Emulator device(mfpemu::EmulatorOptions("::1", 0));
    mfpemu::seed_demo(device.device());
    ASSERT_EQ(device.address().rfind("[::1]:", 0), 0u) << device.address();
    RunOptions users;
    users.args = {"--json", "-d", device.address(), "users"};
    const RunResult listed = run_piped(users);
    ASSERT_EQ(listed.exit_code, 0) << shown(listed);
    EXPECT_EQ(json::parse(listed.out)["users"][1]["user_login_name"], "alice");

    const std::string dir = (scratch_ / "pages").string();
    std::filesystem::create_directories(dir);
    RunOptions get;
    get.args = {"-d", device.address(), "get", "user/1", "scan0001", "-o", dir};
    const RunResult got = run_piped(get);
    ASSERT_EQ(got.exit_code, 0) << shown(got);
    ASSERT_EQ(device.file_requests().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "user_box_1_scan0001_1.PDF"))
        << got.out;
    // The demonstration data lives on the IPv6 device only.
    EXPECT_EQ(emulator_.file_requests().size(), 0u);
}

TEST_F(MfpboxTest, ProxyExplainRefusesTextThatNamesNoDevice) {
    for (const char* text : {":", "printer:", "printer:0", "printer:65536", "a b", ":80", "[::1",
                             "[printer]:80", "[::1]:99999", "[::1]x"}) {
        SCOPED_TRACE(text);
        RunOptions options;
        options.args = {"proxy", "explain", text};
        const RunResult r = run_piped(options);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find("give HOST[:PORT]"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace mfpbox::testing
