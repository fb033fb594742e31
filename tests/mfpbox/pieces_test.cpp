// mfpbox's pieces on their own: the progress line and its speed, page
// lists, text made safe for a terminal, and the error reports that the
// commands and `mfpbox serve` share.

#include <gtest/gtest.h>

#include "base/error_report.h"
#include "base/exit_code.h"
#include "device/known_devices.h"
#include "device/page_set.h"
#include "mfpbox_fixture.h"
#include "term/progress.h"
#include "term/terminal_text.h"
#include "term/transfer_meter.h"

namespace mfpbox::testing {
namespace {

using std::chrono::milliseconds;
using Clock = TransferMeter::Clock;

// Feeds fixed inputs to mfpbox's small helpers and compares what they return with values written
// out beforehand; no device takes part. Tables of cases drive the tests, and failures carry the
// case's text so that a wrong row can be found. Some tests keep state from step to step: the
// meter's samples and the progress state build on what came before. The error reports come last,
// first the report itself, then the way from a library result to a report.
TEST(TransferMeterTest, NoSpeedBeforeHalfASecondOfDataThenTheWindowsSpeed) {
    // The sample that a speed is measured from moves on with time. At 3000 ms it is still the
    // first one; at 4000 ms it is the one at 510 ms, which gives 350000 bytes over 3.49 s, about
    // 100.3 kB/s, so the opening burst no longer counts.
    struct Sample {
        int at_ms;
        std::uint64_t received;
        double rate;  // expected bytes/s; < 0: none yet
    };
    // A burst of 1 MB in the first 10 ms, then 100 kB/s.
    const std::vector<Sample> samples = {
        {0, 0, -1},
        {10, 1000000, -1},
        {400, 1039000, -1},
        {510, 1050000, 1050000 / 0.51},
        {1500, 1150000, 1150000 / 1.5},
        {3000, 1300000, 1300000 / 3.0},
        {4000, 1400000, (1400000 - 1050000) / 3.49},
        {10000, 2000000, (2000000 - 1400000) / 6.0},
    };
    TransferMeter meter;
    const Clock::time_point start{};
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.at_ms);
        meter.add(start + milliseconds(s.at_ms), s.received);
        const std::optional<double> rate = meter.rate();
        if (s.rate < 0) {
            // The message is evaluated only when the check fails, and then rate holds a value, so
            // *rate is never read empty.
            EXPECT_FALSE(rate) << *rate;
            EXPECT_FALSE(meter.seconds_left(3000000));
        } else {
            ASSERT_TRUE(rate);
            EXPECT_NEAR(*rate, s.rate, s.rate * 1e-9);
            EXPECT_NEAR(*meter.seconds_left(3000000), (3000000.0 - s.received) / s.rate, 1e-6);
        }
    }
    // The last row brought all 2000000 bytes, and that must give no estimate instead of one of 0
    // s.
    EXPECT_FALSE(meter.seconds_left(2000000)) << "nothing left";
}

TEST(ProgressLineTest, FixedWidthFieldsThatFitTheTerminal) {
    ProgressState state;
    state.label = "report page 1";
    state.total = 40u << 20;
    std::size_t width = 0;
    // From the first block to the last the line keeps its width.
    for (std::uint64_t received :
         {std::uint64_t{0}, std::uint64_t{900}, std::uint64_t{5} << 20, std::uint64_t{40} << 20}) {
        state.received = received;
        state.rate = received > 0 ? std::optional<double>(123456.0 * received / 900) : std::nullopt;
        state.seconds_left = received > 0 ? std::optional<double>(3725) : std::nullopt;
        const std::string line = progress_line(state, 120);
        SCOPED_TRACE(line);
        // The first pass, with nothing received, sets the width for the later ones, so a missing
        // speed and time must take up the same room.
        if (width == 0) width = display_columns(line);
        EXPECT_EQ(display_columns(line), width);
        EXPECT_EQ(line.find("/s") != std::string::npos, received > 0);
    }
    EXPECT_NE(progress_line(state, 120).find("1:02:05 left"), std::string::npos);
    // A long, wide label is cut, the bar goes on narrow terminals, and
    // nothing reaches the last column.
    state.label = "レポート-with-a-long-name-" + std::string(80, 'x') + "\x1b]0;t\x07";
    for (std::size_t columns : {10u, 20u, 39u, 40u, 60u, 80u, 200u}) {
        const std::string line = progress_line(state, columns);
        SCOPED_TRACE(line);
        // Below 20 columns the limit no longer follows the terminal: at 10 columns the line may
        // still take 19. From 20 on it stays at least one column short.
        EXPECT_LT(display_columns(line), std::max<std::size_t>(columns, 20));
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        EXPECT_NE(line.find("100%"), std::string::npos);
        // The label has no '[' of its own, so one in the line means the bar. The 100 only
        // separates the widths tried: 80 has no bar, 200 has one.
        EXPECT_EQ(line.find('[') != std::string::npos, columns >= 100);
    }
}

TEST(PageSetTest, RangesAreWalkedInOrderAndBadListsRefused) {
    const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> good = {
        {"7", {7}}, {"1-3,7", {1, 2, 3, 7}}, {"2-2,5-6", {2, 5, 6}}, {"3,1", {3, 1}}};
    for (const auto& [text, pages] : good) {
        std::vector<std::uint32_t> walked;
        PageSet::parse(text).for_each([&](std::uint32_t p) {
            walked.push_back(p);
            return true;
        });
        EXPECT_EQ(walked, pages) << text;
        EXPECT_EQ(PageSet::parse(text).count(), pages.size()) << text;
    }
    // Beside broken syntax these cover the limits: page 0, a number past 32 bits, a falling range,
    // and 10001 pages. The last is refused as one range and as 5000 + 5001, so the total of the
    // list counts.
    for (const char* bad : {"", "0", "-1", "1-", "3-1", "1,,2", "a", "1.5", "1-2-3", " 1",
                            "9999999999", "1-10001", "1-5000,5001-10001"}) {
        try {
            PageSet::parse(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const CommandError& e) {
            EXPECT_EQ(e.code(), EXIT_USAGE) << bad;
        }
    }
    // A count past any list that fits in memory is still walked one page at a time.
    const PageSet all = PageSet::first(4000000000u);
    EXPECT_EQ(all.count(), 4000000000u);
    std::uint32_t seen = 0;
    // Returning false at page 3 has to end the walk; if it were ignored, seen would run on to
    // 4000000000.
    all.for_each([&](std::uint32_t p) { return (seen = p) < 3; });
    EXPECT_EQ(seen, 3u);
}

TEST(KnownDevicesTest, TheKeyIsTheHostInLowerCaseAndItsPortOr443) {
    // Colons inside an IPv6 address must not pass for the one before a port. Only what follows the
    // closing bracket counts, so the last case still gets 443.
    const std::pair<const char*, const char*> cases[] = {
        {"Printer.Example", "printer.example:443"},
        {"printer:8443", "printer:8443"},
        {"[::1]:8443", "[::1]:8443"},
        {"[2001:DB8::5]", "[2001:db8::5]:443"},
    };
    for (const auto& [device, key] : cases) {
        EXPECT_EQ(KnownDevices::key_of(device), key) << device;
    }
}

TEST(TerminalTextTest, ControlBytesAndBrokenUtf8AreShownEscaped) {
    // A tab passes but a line feed is escaped, which keeps the text on one line. The bytes c2 9b
    // are well-formed UTF-8 for a control character and are escaped all the same. That literal is
    // written in two parts because the 2 after it is a hex digit and would be read into the
    // escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"tab\tstays", "tab\tstays"},
        {"esc\x1b[31m", "esc\\x1b[31m"},
        {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},
        {"cut\xe3\x83", "cut\\xe3\\x83"},
        {"bad\xff", "bad\\xff"},
        {"レポート", "レポート"},
        {"new\nline", "new\\x0aline"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(printable(raw), shown) << shown;
    EXPECT_EQ(display_width("レポート"), 8u);
    EXPECT_EQ(display_width("e\xcc\x81"), 1u);  // e and a combining accent
    // Two characters take 4 columns and a third would need 6, so one column stays unused.
    EXPECT_EQ(fit_width("レポート", 5), "レポ");
    EXPECT_EQ(fit_width("abc", 5), "abc");
}

TEST(ErrorReportTest, DeviceCodesNameTheOptionToUse) {
    // Pairs instead of a map, because a code may stand here twice: the hint for 31 must name both
    // password options.
    const std::vector<std::pair<int, std::string>> hints = {
        {3, "--namespace"},          {20, "-u NAME"},
        {31, "--box-password-file"}, {31, "--dest-box-password-file"},
        {41, "--overwrite"},         {41, "--as NAME"},
        {30, "mfpbox boxes"},        {40, "mfpbox docs"}};
    for (const auto& [code, option] : hints) {
        EXPECT_NE(hint_for_device_code(code).find(option), std::string::npos) << code;
    }
    EXPECT_EQ(hint_for_device_code(999), "");

    ErrorReport report;
    report.exit = EXIT_REFUSED;
    report.what = "docs user/9: refused";
    report.device_code = "30";
    report.hint = "name a box";
    // ordered_json keeps the keys in the order they were added, so the dump can be compared as one
    // string.
    const nlohmann::ordered_json json = error_json(report);
    EXPECT_EQ(json.dump(),
              R"({"error":{"exit":65,"what":"docs user/9: refused","device_code":"30",)"
              R"("device_message":null,"hint":"name a box"}})");
    EXPECT_EQ(report.line(), "docs user/9: refused; name a box");
    // A command's message carries its hint after the first "; ".
    const CommandError e(EXIT_USAGE, "bad box \"x\"; name a box as user/N; or polling");
    EXPECT_EQ(e.report().what, "bad box \"x\"");
    EXPECT_EQ(e.report().hint, "name a box as user/N; or polling");
    EXPECT_STREQ(e.what(), "bad box \"x\"; name a box as user/N; or polling");
}

}  // namespace
}  // namespace mfpbox::testing

namespace mfpbox::testing {
namespace {

// One library result and what its report must hold. The texts what and hint need only occur in the
// report's; exit and device_code must match exactly.
struct ResultCase {
    const char* name;
    tarnwick::RESULT_CODE code;
    int error_code;
    const char* fault_string;  // null: left as the library sets it
    const char* message;
    int exit;
    const char* what;  // in the report's what
    const char* hint;  // in its hint
    const char* device_code;
};

// The result code and error number alone do not settle the exit code: eight rows share
// CLIENT_ERROR with 14, yet expect 69, 73, 76 or 77. The message and the fault string have to tell
// them apart, so a change of the library's wording can break this mapping.
TEST(ErrorReportTest, EachLibraryResultHasItsExitCodeAndHint) {
    // The job error expects --type although hint_for_device_code(3) names --namespace, so its
    // fault string matters as well as its number. Limits are taken out of the message and
    // converted: 2500 ms is reported as 2.5 s.
    const std::vector<ResultCase> cases = {
        {"fault", tarnwick::RESULT_CODE_SOAP_FAULT, 41, "Server", "Name in use", 65,
         "refused it (error 41, Name in use)", "--overwrite", "41"},
        {"job error", tarnwick::RESULT_CODE_SOAP_FAULT, 3, "MFP Job Error", "/download/1/x", 65,
         "could not prepare the file", "--type", ""},
        {"no envelope", tarnwick::RESULT_CODE_CLIENT_ERROR, 14, nullptr, "Invalid pointer", 76,
         "not a SOAP answer", "-d", ""},
        {"HTTP status", tarnwick::RESULT_CODE_CLIENT_ERROR, 14, nullptr, "HTTP status 502", 69,
         "answered HTTP 502 Bad Gateway, not a SOAP answer", "-d", ""},
        {"odd HTTP status", tarnwick::RESULT_CODE_CLIENT_ERROR, 14, nullptr, "HTTP status 599", 69,
         "answered HTTP 599, not", "-d", ""},
        {"local file", tarnwick::RESULT_CODE_CLIENT_ERROR, 14, "Local File-ERROR",
         "/out/x.PDF: No space left on device", 73, "cannot write the file", "--output-dir DIR", ""},
        {"answer over the limit", tarnwick::RESULT_CODE_CLIENT_ERROR, 14, nullptr,
         "SOAP answer larger than 1000 bytes (set_max_response_bytes)", 76, "size limit", "-vv",
         ""},
        {"file over --max-filesize", tarnwick::RESULT_CODE_CLIENT_ERROR, 14, nullptr,
         "larger than 4096 bytes (set_max_download_bytes): /download/1/x", 76,
         "larger than --max-filesize (4096 bytes)", "--max-filesize BYTES", ""},
        {"file past --max-time", tarnwick::RESULT_CODE_TIMEOUT, 14, nullptr,
         "not complete within 2500 ms (set_download_timeout_msec): /download/1/x", 75,
         "took longer than --max-time (2.5 s)", "--max-time SECONDS", ""},
        {"TLS", tarnwick::RESULT_CODE_CLIENT_ERROR, 14, nullptr,
         "TLS: the device's certificate is not trusted; set_ca_file", 77,
         "certificate is not trusted", "--cacert", ""},
        {"connection refused", tarnwick::RESULT_CODE_CLIENT_ERROR, 14, nullptr,
         "Couldn't connect to server", 69, "cannot be reached (Couldn't connect", "--emulator", ""},
        {"file fetch", tarnwick::RESULT_CODE_HTTP_ERROR, 4, "HTTP - Get Command", "/download/1/x",
         69, "fetching the file", "try again", ""},
        {"busy", tarnwick::RESULT_CODE_BUSY, 14, nullptr, "MFP is busy", 75, "busy", "moment", ""},
        {"time-out", tarnwick::RESULT_CODE_TIMEOUT, 14, nullptr, "Timeout", 75, "in time",
         "--timeout", ""},
        {"unreadable", tarnwick::RESULT_CODE_SERVER_ERROR, 2, nullptr, "Invalid Root node", 76,
         "could not be read (Invalid Root node)", "-vv", ""},
        {"cancelled", tarnwick::RESULT_CODE_CANCEL, 0, nullptr, "", 130, "interrupted", "", ""},
    };
    const tarnwick::RequestInfo request(tarnwick::SERVICE_ID_USER_GET_LIST, 1, "10.0.0.5");
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        tarnwick::ResultInfo result(request, tarnwick::RESULT_CODE_SUCCESS);
        result.set_result_code(c.code, c.error_code, c.message);
        if (c.fault_string != nullptr) result.get_soap_fault().set_fault_string(c.fault_string);
        const ErrorReport r = report_failure("users", result);
        EXPECT_EQ(r.exit, c.exit);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix.
        EXPECT_EQ(r.what.rfind("users: ", 0), 0u) << r.what;
        EXPECT_NE(r.what.find(c.what), std::string::npos) << r.what;
        EXPECT_NE(r.hint.find(c.hint), std::string::npos) << r.hint;
        EXPECT_EQ(r.device_code, c.device_code);
        EXPECT_EQ(r.line().find("Invalid pointer"), std::string::npos) << r.line();
        // Library messages name setters such as set_ca_file; a user needs the command-line option
        // instead.
        EXPECT_EQ(r.line().find("set_"), std::string::npos) << "library words: " << r.line();
    }
}

}  // namespace
}  // namespace mfpbox::testing
