// Boxes and documents as a device numbers and names them: zero-padded box
// numbers typed without the zeros, copies within one kind only, names with
// wide characters, control bytes and broken UTF-8, and command lines that
// must not echo what they carry.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

using nlohmann::json;

// A device that numbers its boxes as many real ones do: "0005", not "5".
class PaddedDeviceTest : public MfpboxTest {
  protected:
    // The base set-up comes first, because the lines after it use the emulator. The boxes are
    // added straight to the device, so no request is needed to make them. They stand beside the
    // unpadded user/1, fax/1 and polling boxes that the tests also address.
    void SetUp() override {
        MfpboxTest::SetUp();
        for (const char* number : {"0005", "0006"}) {
            mfpemu::Box box;
            box.number = number;
            box.name = std::string("箱") + number;
            ASSERT_TRUE(emulator_.device().add_box(box));
        }
        mfpemu::Box fax;
        fax.kind = mfpemu::BoxKind::Fax;
        fax.number = "0007";
        ASSERT_TRUE(emulator_.device().add_box(fax));
        // The two names take eight display columns each, but the first is 12 bytes long and the
        // second 8. The table test depends on that difference.
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "0005",
                                                    mfpemu::Document::named("レポート")));
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "0005",
                                                    mfpemu::Document::named("abcdefgh")));
    }

    // The requests of that method, in order.
    std::vector<mfpemu::RequestRecord> requests_for(const std::string& method) const {
        // Filtering by method lets a test count the box list lookups apart from the request that
        // does the work.
        std::vector<mfpemu::RequestRecord> found;
        for (const auto& r : emulator_.requests()) {
            if (r.method == method) found.push_back(r);
        }
        return found;
    }
};

// A typed number is matched to the device's own spelling, and that spelling is what goes out in
// the request and into the output. With -v a line on standard error tells of the match, but only
// when the typed and the real number differ.
TEST_F(PaddedDeviceTest, TypedNumbersFindTheDevicesBoxOncePerCommand) {
    struct Case {
        std::vector<std::string> args;
        std::string method;   // the request that must name the device's box
        std::string sent;     // the BoxNumber it carries
        std::string printed;  // in the output
        bool said;            // "-v" says the resolution
    };
    // user/5 and user/000005 both lead to 0005, so extra zeros matter as little as missing ones.
    // The fax row shows the same for another kind. user/1 is the counter-example: its number has
    // no zeros and must be sent as typed.
    const std::vector<Case> cases = {
        {{"-v", "--json", "docs", "user/5"}, "getDocList", "0005", "user/0005", true},
        {{"-v", "--json", "docs", "user/0005"}, "getDocList", "0005", "user/0005", false},
        {{"-v", "box", "show", "user/000005"}, "getBoxAttribute", "0005", "user/0005", true},
        {{"-v", "--json", "docs", "fax/7"}, "getDocList", "0007", "fax/0007", true},
        {{"-v", "--json", "docs", "user/1"}, "getDocList", "1", "user/1", false},
    };
    for (const Case& c : cases) {
        // The last two arguments tell the rows apart in a failure message; each row has at least
        // two.
        SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
        // Cleared for each row, so that the counts below belong to one command.
        emulator_.recorder().clear();
        const RunResult r = run(c.args);
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        const auto sent = requests_for(c.method);
        ASSERT_EQ(sent.size(), 1u);
        // The angle brackets pin the whole element text: ">0005<" matches neither a bare 5 nor a
        // number with more zeros.
        EXPECT_NE(sent[0].body.find(">" + c.sent + "<"), std::string::npos) << sent[0].body;
        // The list is read once even when the typed number is already the device's own.
        EXPECT_EQ(requests_for("getBoxList").size(), 1u);
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
        // Compared with the flag in both directions, so a needless message fails the row just as a
        // missing one does.
        EXPECT_EQ(r.err.find("is the device's " + c.printed) != std::string::npos, c.said) << r.err;
    }
    // Two boxes of one kind: the list is read once.
    emulator_.recorder().clear();
    // Source and destination both need resolving here, 5 to 0005 and 6 to 0006, yet one reading of
    // the list must serve both.
    const RunResult cp = run({"doc", "cp", "user/5", "abcdefgh", "user/6"});
    ASSERT_EQ(cp.exit_code, 0) << shown(cp);
    EXPECT_EQ(requests_for("getBoxList").size(), 1u);
    EXPECT_TRUE(emulator_.device().document(mfpemu::BoxKind::User, "0006", "abcdefgh"));
}

// The first half holds refused copies and moves, the second half accepted ones whose reports must
// carry the device's number for the box and not the typed one.
TEST_F(PaddedDeviceTest, CopyAndMoveStayWithinOneKindAndNameTheBoxUsed) {
    // Three rows cross from one kind to another. The last has polling on both sides and is refused
    // with the same message.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"doc", "cp", "user/1", "report", "fax/1"},
             {"doc", "mv", "user/1", "report", "polling"},
             {"doc", "cp", "fax/1", "fax0001", "user/1", "--as", "x"},
             {"doc", "mv", "polling", "poll0001", "polling"}}) {
        // Word 1 is the operation and word 4 the destination; the box and the document name stand
        // between them.
        SCOPED_TRACE(args[1] + " " + args[4]);
        emulator_.recorder().clear();
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find("one kind"), std::string::npos) << r.err;
        // Not even the box list is fetched, so the kinds are compared from the typed text alone.
        EXPECT_EQ(emulator_.request_count(), 0u) << "nothing is sent";
    }
    // The destination is typed as 6 and reported as 0006, and --as gives the copy its new name,
    // r2.
    const RunResult copied = run({"doc", "cp", "user/1", "report", "user/6", "--as", "r2"});
    ASSERT_EQ(copied.exit_code, 0) << shown(copied);
    EXPECT_EQ(copied.out, "copied user/1 report to user/0006 r2\n");
    EXPECT_TRUE(emulator_.device().document(mfpemu::BoxKind::User, "0006", "r2"));
    const RunResult moved = run({"--json", "doc", "mv", "user/0005", "レポート", "user/1"});
    ASSERT_EQ(moved.exit_code, 0) << shown(moved);
    EXPECT_EQ(json::parse(moved.out)["to"], "user/1");
    EXPECT_TRUE(emulator_.device().document(mfpemu::BoxKind::User, "1", "レポート"));
}

// Columns must line up by what a terminal displays, not by bytes or characters.
TEST_F(PaddedDeviceTest, TablesAlignWideCharacters) {
    const RunResult r = run({"docs", "user/5"});
    ASSERT_EQ(r.exit_code, 0) << shown(r);
    // The PAGES column starts at one display column on every line.
    std::vector<std::size_t> starts;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // The header is recognised by NAME at its very start. On the other lines the page count is
        // found as the first "1 ", which works because neither document name contains a 1.
        const std::size_t at = line.find(line.rfind("NAME", 0) == 0 ? "PAGES" : "1 ");
        ASSERT_NE(at, std::string::npos) << line;
        // The text before the column is measured in display columns. A byte offset would put the
        // wide name's row four further right than the plain one, although they look aligned.
        starts.push_back(display_columns(line.substr(0, at)));
    }
    // One header and two documents; a missing row would otherwise let the comparisons pass on less
    // than they claim.
    ASSERT_EQ(starts.size(), 3u) << r.out;
    EXPECT_EQ(starts[0], starts[1]) << r.out;
    EXPECT_EQ(starts[0], starts[2]) << r.out;
}

// Tables and JSON treat bad text differently: a table shows control bytes as visible escapes,
// while JSON replaces bytes that are not UTF-8. The first literal is split before "2J" because a
// hex escape takes in every hex digit after it, so the 2 would become part of \x9b.
TEST_F(MfpboxTest, ControlBytesAreEscapedAndBrokenUtf8IsReplaced) {
    // ESC ] (a title change), BEL and the one-character CSI (U+009B).
    const std::string evil =
        "evil\x1b]0;owned\x07\xc2\x9b"
        "2J";
    ASSERT_TRUE(
        emulator_.device().add_document(mfpemu::BoxKind::User, "1", mfpemu::Document::named(evil)));
    ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "1",
                                                mfpemu::Document::named("bad\xff\xfe"
                                                                        "name")));
    mfpemu::Box box;
    box.number = "40";
    box.name = evil;
    ASSERT_TRUE(emulator_.device().add_box(box));
    // The hostile text is a document name in the first command and a box name in the other two, so
    // both kinds of name are covered, in lists and in the single view.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"docs", "user/1"}, {"boxes"}, {"box", "show", "user/40"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args);
        ASSERT_EQ(r.exit_code, 0) << shown(r);
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
        // Each control byte turns into four plain characters, and the two bytes of U+009B are
        // escaped separately. The harmless rest, such as "]0;owned", stays readable.
        EXPECT_NE(r.out.find("evil\\x1b]0;owned\\x07\\xc2\\x9b2J"), std::string::npos) << r.out;
    }
    const RunResult j = run({"--json", "docs", "user/1"});
    ASSERT_EQ(j.exit_code, 0) << shown(j);
    // With exceptions off, a parse failure gives a discarded value that the next line can report
    // along with the output. The parser rejects invalid UTF-8, so parsing at all shows that the
    // output is well formed.
    const json docs = json::parse(j.out, nullptr, false);
    ASSERT_FALSE(docs.is_discarded()) << j.out;
    bool replaced = false;
    for (const json& d : docs["documents"]) {
        // Each of the two broken bytes becomes its own U+FFFD, which is EF BF BD in UTF-8; they
        // are not merged into one.
        replaced = replaced || d["document_name"] == "bad\xEF\xBF\xBD\xEF\xBF\xBDname";
    }
    EXPECT_TRUE(replaced) << j.out;
}

// The secret is given as a separate word, after an equals sign, glued to the short option and
// after the command. In each form the message may name the option's beginning but not what came
// with it.
TEST_F(MfpboxTest, UsageErrorsNeverEchoWhatFollowsAnUnknownOption) {
    const std::string secret = "Sekr1t-canary";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-p", secret, "users"},
                                               {"--pass", secret, "users"},
                                               {"--pass=" + secret, "users"},
                                               {"-p" + secret, "users"},
                                               {"users", "-p", secret}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("unknown option -"), std::string::npos) << r.err;
    }
    EXPECT_EQ(emulator_.request_count(), 0u);
}

// 1e999 is too large for a double and would become infinity, and 5x has a tail after a valid
// number. All are usage errors found before a request is sent.
TEST_F(MfpboxTest, NonFiniteNumbersAreRefused) {
    for (const char* value : {"nan", "NaN", "inf", "-inf", "1e999", "5x"}) {
        SCOPED_TRACE(value);
        const RunResult r = run({"--timeout", value, "users"});
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find("--timeout"), std::string::npos) << r.err;
    }
    EXPECT_EQ(emulator_.request_count(), 0u);
}

}  // namespace
}  // namespace mfpbox::testing
