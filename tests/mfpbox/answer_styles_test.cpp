// One device, its answers written in every style a SOAP 1.1 stack may use
// (plain, rpc/encoded with multiRef references, texts in pieces with
// namespaced fault details): mfpbox shows the same JSON, exits the same way
// and writes the same files for each.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

// What a command gave: exit code, output and error with the run's directory
// named DIR, and the files it wrote (but the sync ledger) by name.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;

    bool operator==(const Outcome& other) const {
        return exit_code == other.exit_code && out == other.out && err == other.err &&
               files == other.files;
    }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::map<std::string, std::string> files_in(const fs::path& dir) {
    std::map<std::string, std::string> files;
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    // A single file written where the directory was named.
    if (fs::is_regular_file(dir)) files[""] = read(dir);
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), dir).string();
        if (name.rfind(".mfpbox-sync.db", 0) == 0) continue;
        files[name] = read(entry.path());
    }
    return files;
}

std::string names(const std::map<std::string, std::string>& files) {
    std::string all;
    for (const auto& [name, bytes] : files)
        all += name + " (" + std::to_string(bytes.size()) + ")\n";
    return all;
}

class AnswerStyles : public MfpboxTest {
  protected:
    // Each command, with "DIR" standing for a directory of its own.
    std::vector<std::vector<std::string>> commands() {
        const std::string box_pass = write_file("box-pass", "1234\n");
        const std::string wrong_pass = write_file("wrong-pass", "9999\n");
        return {
            {"--json", "users"},
            {"--json", "boxes"},
            {"--json", "--box-password-file", box_pass, "box", "show", "user/2"},
            {"--json", "box", "show", "polling"},
            {"--json", "docs", "user/1"},
            {"--json", "docs", "fax/1"},
            {"--json", "doc", "show", "user/1", "report"},
            {"--json", "doc", "show", "fax/1", "received"},
            {"--json", "get", "user/1", "report", "--page", "2", "--output-dir", "DIR"},
            {"--json", "thumbs", "user/1", "--output-dir", "DIR"},
            // Pages as PNG files: a joined PDF carries an /ID made from the clock.
            {"--json", "sync", "--type", "png", "fax/1", "DIR"},
            // Two faults: a box the device does not have, a wrong box password.
            {"--json", "docs", "user/99"},
            {"--json", "--box-password-file", wrong_pass, "docs", "user/2"},
        };
    }

    Outcome run_in(std::vector<std::string> args, const fs::path& dir) {
        for (std::string& arg : args) {
            if (arg == "DIR") arg = dir.string();
        }
        const RunResult r = run(args);
        Outcome outcome;
        outcome.exit_code = r.exit_code;
        outcome.out = replaced(r.out, dir.string(), "DIR");
        outcome.err = replaced(r.err, dir.string(), "DIR");
        outcome.files = files_in(dir);
        return outcome;
    }
};

TEST_F(AnswerStyles, EveryStyleGivesTheSameJsonExitAndFiles) {
    const std::vector<std::vector<std::string>> all = commands();
    std::vector<Outcome> literal;
    for (const mfpemu::AnswerStyle style :
         {mfpemu::AnswerStyle::Literal, mfpemu::AnswerStyle::Encoded,
          mfpemu::AnswerStyle::Pieces}) {
        SCOPED_TRACE(mfpemu::to_text(style));
        emulator_.device().set_answer_style(style);
        for (std::size_t i = 0; i < all.size(); ++i) {
            std::string command;
            for (const std::string& arg : all[i]) command += arg + " ";
            SCOPED_TRACE(command);
            const fs::path dir = scratch_ / mfpemu::to_text(style) / std::to_string(i);
            const Outcome outcome = run_in(all[i], dir);
            if (style == mfpemu::AnswerStyle::Literal) {
                literal.push_back(outcome);
                continue;
            }
            EXPECT_EQ(outcome.exit_code, literal[i].exit_code);
            EXPECT_EQ(outcome.out, literal[i].out);
            EXPECT_EQ(outcome.err, literal[i].err);
            EXPECT_EQ(names(outcome.files), names(literal[i].files));
            EXPECT_TRUE(outcome.files == literal[i].files) << "the bytes of a file differ";
        }
    }
    // The plain answers themselves are what the device holds.
    ASSERT_EQ(literal.size(), all.size());
    EXPECT_NE(literal[0].out.find("\"user_login_name\": \"alice\""), std::string::npos)
        << literal[0].out;
    EXPECT_NE(literal[4].out.find("\"document_name\": \"report\""), std::string::npos)
        << literal[4].out;
    EXPECT_EQ(literal[8].files.size(), 1u);
    EXPECT_EQ(literal[9].files.size(), 6u);
    EXPECT_FALSE(literal[10].files.empty());
    EXPECT_EQ(literal[11].exit_code, 65);
    EXPECT_NE(literal[11].out.find("\"device_code\":\"30\""), std::string::npos) << literal[11].out;
    EXPECT_EQ(literal[12].exit_code, 65);
    EXPECT_NE(literal[12].out.find("\"device_code\":\"31\""), std::string::npos) << literal[12].out;
}

}  // namespace
}  // namespace mfpbox::testing
