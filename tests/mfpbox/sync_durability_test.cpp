// The order in which sync --remove makes a document durable, read from the
// system calls of the real program (strace, installed by scripts/deps
// --test): each temporary (a downloaded page, a joined document, a folder of
// pages) is fsynced before its rename, the folder is fsynced after the
// rename and before the ledger marks the document stored, and the ledger's
// commit is synced before the device is asked to remove the document.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mfpbox_fixture.h"
#include "support/child_process.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

// One system call as strace -f -y wrote it, with the lines of its start and
// its end (the same line unless another thread's call came in between).
struct Call {
    std::string pid;
    std::string name;
    std::string args;
    std::size_t start = 0;
    std::size_t end = 0;
};

std::vector<Call> read_calls(const fs::path& trace) {
    std::ifstream in(trace);
    std::vector<Call> calls;
    std::map<std::string, Call> pending;
    std::size_t index = 0;
    for (std::string line; std::getline(in, line); ++index) {
        const std::size_t gap = line.find(' ');
        if (gap == std::string::npos) continue;
        const std::string pid = line.substr(0, gap);
        std::string rest = line.substr(line.find_first_not_of(' ', gap));
        if (rest.rfind("<... ", 0) == 0) {
            auto it = pending.find(pid);
            if (it == pending.end()) continue;
            Call call = it->second;
            pending.erase(it);
            call.args += rest.substr(rest.find('>') + 1);
            call.end = index;
            calls.push_back(call);
            continue;
        }
        const std::size_t paren = rest.find('(');
        if (paren == std::string::npos || rest.rfind("+++", 0) == 0 || rest.rfind("---", 0) == 0)
            continue;
        Call call{pid, rest.substr(0, paren), rest.substr(paren + 1), index, index};
        const std::string unfinished = "<unfinished ...>";
        if (rest.size() >= unfinished.size() &&
            rest.compare(rest.size() - unfinished.size(), unfinished.size(), unfinished) == 0) {
            pending[pid] = call;
        } else {
            calls.push_back(call);
        }
    }
    std::sort(calls.begin(), calls.end(),
              [](const Call& a, const Call& b) { return a.start < b.start; });
    return calls;
}

// The path strace -y gave the call's first descriptor ("5</a/b>": "/a/b").
std::string first_path(const Call& c) {
    const std::size_t open = c.args.find('<');
    const std::size_t close = c.args.find('>', open);
    return open == std::string::npos || close == std::string::npos
               ? ""
               : c.args.substr(open + 1, close - open - 1);
}

// The quoted texts of the call's arguments, in order.
std::vector<std::string> quoted(const Call& c) {
    std::vector<std::string> texts;
    for (std::size_t at = c.args.find('"'); at != std::string::npos;) {
        const std::size_t end = c.args.find('"', at + 1);
        if (end == std::string::npos) break;
        texts.push_back(c.args.substr(at + 1, end - at - 1));
        at = c.args.find('"', end + 1);
    }
    return texts;
}

bool is_sync(const Call& c) { return c.name == "fsync" || c.name == "fdatasync"; }
bool is_ledger_write(const Call& c) {
    return c.name == "pwrite64" && first_path(c).find(".mfpbox-sync.db") != std::string::npos;
}

// Whether a sync of `path` ended before line `before`.
bool synced_before(const std::vector<Call>& calls, const std::string& path, std::size_t before) {
    for (const Call& c : calls) {
        if (is_sync(c) && c.end < before && first_path(c) == path) return true;
    }
    return false;
}

class DurabilityTest : public MfpboxTest {
  protected:
    // Runs mfpbox sync --remove under strace; the calls it made.
    std::vector<Call> traced_sync(const std::vector<std::string>& args) {
        const char* strace = "/usr/bin/strace";
        if (access(strace, X_OK) != 0) {
            ADD_FAILURE() << "strace is missing; scripts/deps --test installs it";
            return {};
        }
        const fs::path trace = scratch_ / "trace";
        tarnwick::testing::ChildOptions o;
        o.argv = {strace,
                  "-f",
                  "-y",
                  "-s",
                  "512",
                  "-e",
                  "trace=fsync,fdatasync,rename,renameat,renameat2,pwrite64,sendto,sendmsg,writev",
                  "-o",
                  trace.string(),
                  MFPBOX_PATH,
                  "-d",
                  emulator_.address(),
                  "sync",
                  "--remove",
                  "--jobs",
                  "1"};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.env = base_environment();
        // LeakSanitizer cannot run under ptrace.
        std::string& asan = (*o.env)["ASAN_OPTIONS"];
        asan += asan.empty() ? "detect_leaks=0" : ":detect_leaks=0";
        const auto run = tarnwick::testing::run_program(o, std::chrono::seconds(120));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return read_calls(trace);
    }
};

TEST_F(DurabilityTest, EachStepIsDurableBeforeTheNextReliesOnIt) {
    for (const char* name : {"plain-1", "plain-2"}) {
        mfpemu::Document doc = mfpemu::Document::named(name);
        doc.page_count = 2;
        doc.download_size = 4000;
        ASSERT_TRUE(emulator_.device().add_document(mfpemu::BoxKind::User, "10", doc));
    }
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::size_t documents;
    } cases[] = {{"joined PDF files", {"user/1"}, 6},
                 {"folders of PNG pages", {"--type", "png", "user/10"}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratch_ / c.what;
        std::vector<std::string> args = c.args;
        args.push_back(dir.string());
        const std::vector<Call> calls = traced_sync(args);
        std::size_t pages = 0;
        std::size_t stored = 0;
        std::size_t removals = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const Call& call = calls[i];
            const std::vector<std::string> names = quoted(call);
            if (call.name == "renameat" && !names.empty() &&
                names[0].find(".tarnwick-part") != std::string::npos) {
                // A downloaded page: its temporary synced first.
                EXPECT_TRUE(synced_before(calls, first_path(call) + "/" + names[0], call.start))
                    << names[0];
                ++pages;
            }
            if (call.name == "renameat2" && names.size() == 2 &&
                names[0].rfind(".mfpbox-tmp-", 0) == 0) {
                ++stored;
                const std::string folder = first_path(call);
                EXPECT_EQ(folder, dir.string());
                EXPECT_NE(call.args.find("RENAME_NOREPLACE"), std::string::npos) << call.args;
                EXPECT_TRUE(synced_before(calls, folder + "/" + names[0], call.start)) << names[0];
                // The next ledger write of that thread marks it stored: the
                // folder's new entry is on disk by then.
                const auto mark = std::find_if(
                    calls.begin() + static_cast<std::ptrdiff_t>(i) + 1, calls.end(),
                    [&](const Call& c) { return c.pid == call.pid && is_ledger_write(c); });
                ASSERT_NE(mark, calls.end()) << "no ledger write after " << names[1];
                bool folder_synced = false;
                for (auto it = calls.begin() + static_cast<std::ptrdiff_t>(i) + 1; it != mark;
                     ++it) {
                    folder_synced = folder_synced || (is_sync(*it) && first_path(*it) == folder &&
                                                      it->end < mark->start);
                }
                EXPECT_TRUE(folder_synced)
                    << names[1] << " marked stored before " << folder << " was synced";
            }
            if (call.args.find("SOAPAction: removeDoc") != std::string::npos) {
                ++removals;
                // The latest ledger write before it is synced before it.
                std::size_t last_write = 0;
                for (const Call& c : calls) {
                    if (is_ledger_write(c) && c.start < call.start) last_write = c.start;
                }
                bool durable = false;
                for (const Call& c : calls) {
                    durable =
                        durable || (is_sync(c) && c.start > last_write && c.end < call.start &&
                                    first_path(c).find(".mfpbox-sync.db") != std::string::npos);
                }
                EXPECT_TRUE(durable) << "removeDoc sent before the ledger's commit was synced";
            }
        }
        EXPECT_GE(pages, c.documents) << "the trace holds no downloads";
        EXPECT_EQ(stored, c.documents);
        EXPECT_EQ(removals, c.documents);
    }
}

}  // namespace
}  // namespace mfpbox::testing
