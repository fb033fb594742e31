// Every way a command fails, from a table of device answers: the exit code,
// the one line on standard error with a hint that names the option to use,
// and the --json failure object; and the README's exit-code table against
// what the program does.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

using nlohmann::json;

// A fault "Server busy" with the detail given (none for "").
std::string fault_answer(const std::string& detail) {
    // The detail goes in as raw markup just before the closing Fault tag, without escaping. It
    // must therefore be well-formed and declare its own prefixes; SOAP-ENV is the one prefix in
    // scope.
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
           "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>"
           "Server busy</faultstring>" +
           detail + "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// One row of the failure table: what to run, how to prepare the device and what must come out. The
// expected texts are matched as substrings.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // after -d ADDRESS ("" as the first: no -d)
    // Null when the device needs no preparation. The test calls it before the plain run and again
    // before the --json run, so it must bear being applied twice.
    std::function<void(mfpemu::Emulator&)> arm;
    int exit_code;
    std::string says;         // in the line (and in "what")
    std::string hint;         // in the line (and in "hint"); "" for none required
    std::string device_code;  // "" for null
    std::map<std::string, std::string> env = {};
};

// The rows are built on demand by cases() rather than kept in a static table, because they contain
// addresses, a pin, a port and paths that are known only once SetUp has run.
class ErrorsTest : public MfpboxTest {
  protected:
    // Two https devices: one to talk to, and another whose key is the wrong one.
    void SetUp() override {
        MfpboxTest::SetUp();
        for (auto* device : {&tls_, &other_}) {
            mfpemu::EmulatorOptions options;
            options.tls = true;
            *device = std::make_unique<mfpemu::Emulator>(options);
        }
        const std::string store = (scratch_ / "damaged" / "mfpbox").string();
        std::filesystem::create_directories(store);
        std::ofstream(store + "/known_devices") << tls_->address() << "\n";
    }

    // Each call writes the helper files again and asks for a closed port. The test that runs the
    // rows uses it, and so does the README test, which takes just their exit codes.
    std::vector<ErrorCase> cases() {
        const std::string wrong_pass = write_file("wrong", "9999\n");
        // A regular file where a directory would be needed: blocker + "/sub" cannot be created
        // because its parent is no directory, and that holds for root too, whom permission bits
        // would not stop. The ".d" and ".e" paths are merely names beside it.
        const std::string blocker = write_file("plain-file", "x");
        const auto fault = [](mfpemu::Misbehaviour m) {
            return [m](mfpemu::Emulator& e) { e.arm(m); };
        };
        return {
            {"wrong namespace",
             {"--namespace", "urn:other", "users"},
             [](mfpemu::Emulator& e) {
                 e.device().set_soap_namespace("http://www.example.com/mfp/boxservice");
             },
             65,
             "error 3",
             "--namespace URI",
             "3"},
            {"login needed",
             {"users"},
             [](mfpemu::Emulator& e) { e.device().set_login_required(true); },
             65,
             "error 20",
             "-u NAME",
             "20"},
            {"box not found", {"docs", "user/99"}, nullptr, 65, "error 30", "mfpbox boxes", "30"},
            {"wrong box password",
             {"--box-password-file", wrong_pass, "docs", "user/2"},
             nullptr,
             65,
             "error 31",
             "--box-password-file FILE",
             "31"},
            {"name in use",
             {"doc", "cp", "user/1", "report", "user/1"},
             nullptr,
             65,
             "error 41",
             "--overwrite",
             "41"},
            {"name in use by a rename, which takes neither --overwrite nor --as",
             {"doc", "rename", "user/1", "scan0001", "report"},
             nullptr,
             65,
             "error 41",
             "give another NEW name",
             "41"},
            {"page not found",
             {"get", "user/1", "report", "--page", "99", "--output-dir", blocker + ".d"},
             nullptr,
             65,
             "error 42",
             "page count",
             "42"},
            {"fault without detail",
             {"users"},
             fault(mfpemu::Misbehaviour::raw(500, fault_answer(""), "text/xml")),
             65,
             "the device refused it (Server busy)",
             "no error code, only its fault text \"Server busy\"",
             ""},
            {"fault whose detail holds no mfp entry",
             {"users"},
             fault(mfpemu::Misbehaviour::raw(
                 500, fault_answer("<detail><e:trace xmlns:e='urn:x'>at</e:trace></detail>"),
                 "text/xml")),
             65,
             "the device refused it (Server busy)",
             "no error code, only its fault text \"Server busy\"",
             ""},
            {"fault whose mfp entry is of the device's own namespace",
             {"docs", "user/99"},
             fault(mfpemu::Misbehaviour::raw(
                 500,
                 fault_answer("<detail><d:mfp xmlns:d='urn:vendor:errors'><d:errorcode>30"
                              "</d:errorcode><d:errormsg>Box not found</d:errormsg></d:mfp>"
                              "</detail>"),
                 "text/xml")),
             65,
             "error 30, Box not found",
             "mfpbox boxes",
             "30"},
            {"answer that refers to a record it does not hold",
             {"users"},
             fault(mfpemu::Misbehaviour::raw(
                 200,
                 "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
                 "<SOAP-ENV:Body><m:getUserListResponse xmlns:m='urn:x'><USER_INFO_LIST "
                 "href='#id1'/></m:getUserListResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>",
                 "text/xml")),
             76,
             "SOAP reference [#id1] has no target",
             "-vv",
             ""},
            {"HTTP 500 that is no SOAP answer",
             {"users"},
             fault(mfpemu::Misbehaviour::raw(500, "<html>oops</html>", "text/html")),
             69,
             "the device answered HTTP 500 Internal Server Error, not a SOAP answer",
             "-d",
             ""},
            {"HTTP 404",
             {"users"},
             fault(mfpemu::Misbehaviour::not_found()),
             69,
             "the device answered HTTP 404 Not Found, not a SOAP answer",
             "-d",
             ""},
            {"200 that is no SOAP answer",
             {"users"},
             fault(mfpemu::Misbehaviour::raw(200, "<html><body/></html>", "text/html")),
             76,
             "not a SOAP answer",
             "-d",
             ""},
            {"envelope without Body",
             {"users"},
             fault(mfpemu::Misbehaviour::no_body()),
             76,
             "could not be read",
             "-vv",
             ""},
            {"busy",
             {"users"},
             fault(mfpemu::Misbehaviour::unavailable()),
             75,
             "busy",
             "try again",
             ""},
            {"time-out",
             {"--timeout", "0.3", "users"},
             fault(mfpemu::Misbehaviour::delayed(std::chrono::seconds(20))),
             75,
             "did not answer in time",
             "--timeout",
             ""},
            {"page count over the limit",
             {"get", "user/1", "huge", "--all-pages", "--output-dir", blocker + ".e"},
             [](mfpemu::Emulator& e) {
                 // 4000000000 lies above 2147483647, the largest signed 32-bit number, and below
                 // 4294967295, the largest unsigned one. Expecting "4000000000 pages" in the line
                 // thus also catches a count that turned negative on its way.
                 mfpemu::Document doc = mfpemu::Document::named("huge");
                 doc.page_count = 4000000000u;
                 e.device().add_document(mfpemu::BoxKind::User, "1", doc);
             },
             76,
             "4000000000 pages",
             "--pages",
             ""},
            {"unwritable output directory",
             {"get", "user/1", "report", "--output-dir", blocker + "/sub"},
             nullptr,
             73,
             "cannot create the output directory",
             "--output-dir DIR",
             ""},
            {"unknown option", {"users", "--bogus"}, nullptr, 64, "--bogus", "--help", ""},
            {"https key not the pinned one",
             {"", "-d", tls_->address(), "--pin", other_->tls_pin(), "users"},
             nullptr,
             77,
             "not the pinned one",
             "--pin",
             ""},
            {"known_devices damaged",
             {"", "-d", tls_->address(), "--https", "users"},
             nullptr,
             78,
             "known_devices line 1",
             "correct or remove that line",
             "",
             {{"XDG_CONFIG_HOME", (scratch_ / "damaged").string()}}},
            {"an https device spoken to in plain HTTP",
             {"", "-d", tls_->address(), "users"},
             nullptr,
             69,
             "closed the connection without an answer",
             "add --https",
             ""},
            {"unreachable",
             {"", "-d", "127.0.0.1:" + std::to_string(closed_port()), "users"},
             nullptr,
             69,
             "cannot be reached",
             "-d HOST[:PORT]",
             ""},
        };
    }

    // Turns a row into a process run. Normally on_device supplies the options for the device; a
    // row starting with "" is a complete command line of its own, and the marker is dropped. With
    // json_output, {"", "-d", X, "users"} becomes --json -d X users.
    RunResult run_case(const ErrorCase& c, bool json_output) {
        RunOptions options;
        if (!c.args.empty() && c.args.front().empty()) {
            options.args.assign(c.args.begin() + 1, c.args.end());
        } else {
            options = on_device(c.args);
        }
        if (json_output) options.args.insert(options.args.begin(), "--json");
        options.env.insert(c.env.begin(), c.env.end());
        return run_piped(options);
    }

    std::unique_ptr<mfpemu::Emulator> tls_;
    // Lends its key pin as the wrong one; no row connects to it.
    std::unique_ptr<mfpemu::Emulator> other_;
};

// Runs each row twice, plain and with --json: the first run proves the line, the second the
// object, with the same exit code and the same texts expected of both.
TEST_F(ErrorsTest, EachFailureHasItsExitCodeLineHintAndJsonObject) {
    for (const ErrorCase& c : cases()) {
        SCOPED_TRACE(c.name);
        // These settings outlast a row, so they are put back first. Left on, the login demanded by
        // "login needed" would still be in force for the next row, "box not found", which expects
        // error 30 and not error 20.
        emulator_.device().set_login_required(false);
        emulator_.device().set_soap_namespace("");
        emulator_.misbehaviours().clear();
        if (c.arm) c.arm(emulator_);
        const RunResult r = run_case(c, false);
        EXPECT_EQ(r.exit_code, c.exit_code) << shown(r);
        EXPECT_EQ(r.err.find("mfpbox: "), 0u) << r.err;
        // The first newline is the last character, so the text is one line and that line is ended.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Invalid pointer"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");

        // The first run may have used up what was armed or left part of it, so the list is emptied
        // and filled again. Login and namespace need no reset here, as the same arm sets them to
        // the same values.
        emulator_.misbehaviours().clear();
        if (c.arm) c.arm(emulator_);
        const RunResult j = run_case(c, true);
        EXPECT_EQ(j.exit_code, c.exit_code) << shown(j);
        EXPECT_EQ(j.err.find('\n'), j.err.size() - 1) << "the line too: " << j.err;
        // With false for exceptions, bad input gives a discarded value instead of a throw. The
        // assertion below then prints the output and ends the test before at() is called on it.
        const json object = json::parse(j.out, nullptr, false);
        ASSERT_FALSE(object.is_discarded()) << j.out;
        const json& error = object.at("error");
        EXPECT_EQ(error.at("exit"), c.exit_code);
        EXPECT_NE(error.at("what").get<std::string>().find(c.says), std::string::npos) << j.out;
        // The device's code is a JSON string, "30" and not the number 30, while exit is a number.
        // Without a device code the key must still be there, as null: at() throws for a missing
        // key.
        if (c.device_code.empty()) {
            EXPECT_TRUE(error.at("device_code").is_null()) << j.out;
        } else {
            EXPECT_EQ(error.at("device_code"), c.device_code) << j.out;
            EXPECT_TRUE(error.at("device_message").is_string()) << j.out;
        }
        EXPECT_NE(error.at("hint").get<std::string>().find(c.hint), std::string::npos) << j.out;
    }
}

// Only the device's own wrong-namespace code, with its detail, is blamed on
// the namespace; a fault without a device code never is.
TEST_F(ErrorsTest, OnlyTheDevicesOwnNamespaceCodeIsBlamedOnTheNamespace) {
    for (const std::string& detail :
         {std::string(), std::string("<detail><e:x xmlns:e='u'>t</e:x></detail>"),
          std::string("<detail/>")}) {
        SCOPED_TRACE(detail);
        emulator_.misbehaviours().clear();
        emulator_.arm(mfpemu::Misbehaviour::raw(500, fault_answer(detail), "text/xml"));
        const RunResult r = run({"users"});
        EXPECT_EQ(r.exit_code, 65) << shown(r);
        EXPECT_EQ(r.err.find("namespace"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Server busy"), std::string::npos) << r.err;
    }
    // Takes away any leftover fault, so that the device itself judges the namespace. The exit code
    // is 65 here too, so the text of the line has to tell the two kinds apart.
    emulator_.misbehaviours().clear();
    emulator_.device().set_soap_namespace("http://www.example.com/mfp/boxservice");
    const RunResult r = run({"--namespace", "urn:other", "users"});
    EXPECT_EQ(r.exit_code, 65) << shown(r);
    EXPECT_NE(r.err.find("--namespace URI"), std::string::npos) << r.err;
}

// The exit codes of the README's table, each with its meaning.
std::map<int, std::string> readme_exit_codes() {
    // If the file cannot be opened, the text stays empty, the heading is not found and an empty
    // map is returned, which the caller reports as a missing table.
    std::ifstream in(README_PATH);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::size_t start = all.find("### mfpbox's exit codes");
    std::map<int, std::string> codes;
    if (start == std::string::npos) return codes;
    std::istringstream lines(all.substr(start));
    // Matches rows whose first cell is a number: "| 65 | refused |" gives 65 and "refused". A row
    // of column titles or dashes has no digits there and is passed over.
    const std::regex row(R"(^\| (\d+) +\| (.+) \|$)");
    std::string line;
    // Drops the section's own heading, which starts with # and would end the loop at once.
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("#", 0) != 0) {
        std::smatch m;
        if (std::regex_match(line, m, row)) codes[std::stoi(m[1])] = m[2];
    }
    return codes;
}

// Runs no failing command itself: it compares the README with the codes the rows expect, and the
// test that runs the rows proves that the program gives them.
TEST_F(ErrorsTest, ReadmeExitCodeTableMatchesWhatTheProgramDoes) {
    const std::map<int, std::string> documented = readme_exit_codes();
    ASSERT_FALSE(documented.empty()) << "no exit-code table in " << README_PATH;
    // Every code the README names is met by a case that runs here (0, 130
    // and 143: a plain command, an interrupt and a sync stopped by SIGTERM,
    // tested elsewhere; 70: mfpbox's own fault, which no input should reach).
    std::set<int> produced = {0, 70, 130, 143};
    // Adds 64, 65, 69, 73, 75, 76, 77 and 78 to the four set by hand; repeats vanish in the set.
    for (const ErrorCase& c : cases()) produced.insert(c.exit_code);
    std::set<int> listed;
    for (const auto& [code, meaning] : documented) listed.insert(code);
    // Whole sets are compared, so this fails both for a README code that no row has and for a
    // row's code that the README lacks.
    EXPECT_EQ(listed, produced);

    // And --help says the same codes.
    RunOptions help;
    help.args = {"--help"};
    const RunResult r = run_piped(help);
    for (int code : listed) {
        // The blanks on both sides keep a short code from matching inside a longer one: "0 " alone
        // would be found in "130 ".
        EXPECT_NE(r.out.find("  " + std::to_string(code) + " "), std::string::npos) << code << "\n"
                                                                                    << r.out;
    }
}

}  // namespace
}  // namespace mfpbox::testing
