// Files that guard a secret or the device's trust (a password file,
// config.toml, known_devices) are refused, before anything is sent, when
// someone else may change them: the file or a directory above it writable by
// group or others, or another user's. A sticky world-writable directory
// (/tmp) holding a file of our own is taken. And a password_command that
// hangs is stopped at its time limit.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

namespace fs = std::filesystem;

// The device knows carol by this password, and the tests' files, pipe and command hand it over, so
// a login that succeeds proves that the right text was read.
constexpr const char* kPassword = "Gd-canary-51Rt";
// Appears again as "uid 4242" in an expected message, so the two must change together. chown takes
// a number, so no account with it needs to exist.
constexpr uid_t kOtherUser = 4242;

// The helpers are public because the spoil functions take a GuardedFilesTest& and call mode and
// path on it. A TEST_F body is a derived class, and protected members cannot be reached from there
// through a reference to the base.
class GuardedFilesTest : public MfpboxTest {
  public:
    void SetUp() override {
        MfpboxTest::SetUp();
        emulator_.device().add_user(mfpemu::User{"9", "carol", "Carol", "karoru", kPassword});
        emulator_.device().set_login_required(true);
        fs::create_directories(config_dir() + "/mfpbox");
    }

    std::string config_dir() const { return (scratch_ / "config").string(); }
    std::string path(const std::string& name) const { return (scratch_ / name).string(); }

    // A file of `text` at `where` (its directories made 0755) with `mode`.
    static void put(const std::string& where, const std::string& text, mode_t mode = 0600) {
        fs::create_directories(fs::path(where).parent_path());
        std::ofstream(where) << text;
        // chmod sets the exact mode, whereas the mode a new file is created with is cut by the
        // umask. A failed ASSERT leaves put alone, not the test that called it.
        ASSERT_EQ(chmod(where.c_str(), mode), 0);
    }
    static void mode(const std::string& where, mode_t m) { ASSERT_EQ(chmod(where.c_str(), m), 0); }

    // Puts args between the device options and the final "users". XDG_CONFIG_HOME points into the
    // scratch directory, so the configuration of whoever runs the tests plays no part.
    RunResult users(std::vector<std::string> args) const {
        RunOptions options = on_device({});
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.args.push_back("users");
        options.env["XDG_CONFIG_HOME"] = config_dir();
        return run_piped(options);
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // No request reached the device, so no password either.
    void expect_nothing_sent() const { EXPECT_EQ(emulator_.request_count(), 0u); }
};

// One row: a change to a private password file or its directories, and the refusal, if any, that
// must follow from it.
struct GuardCase {
    const char* name;
    bool needs_root;  // chown to another user
    // Sets the files up; returns the path the error must name.
    std::function<std::string(GuardedFilesTest&, const std::string& file)> spoil;
    // The mode the error shows ("0606"), "owner" for another user's, "" for
    // a file that is taken.
    const char* refused;
};

// Each row starts from a 0600 file at secrets/carol/pass. A refused row must end with exit code
// 78, the exact message and no request; a row that is taken must log in with one request.
TEST_F(GuardedFilesTest, APasswordFileOthersMayChangeIsRefused) {
    const std::vector<GuardCase> cases = {
        {"private file in private directories", false,
         [](auto&, const std::string&) { return std::string(); }, ""},
        {"file writable by others", false,
         [](auto& t, const std::string& file) {
             t.mode(file, 0606);
             return file;
         },
         "0606"},
        {"file writable by its group", false,
         [](auto& t, const std::string& file) {
             t.mode(file, 0620);
             return file;
         },
         "0620"},
        {"directory writable by all", false,
         [](auto& t, const std::string& file) {
             // The file stays 0600, but write access to a directory lets its entries be removed
             // and replaced, so the directory is what the error names.
             const std::string dir = fs::path(file).parent_path().string();
             t.mode(dir, 0777);
             return dir;
         },
         "0777"},
        {"directory above it writable by its group", false,
         [](auto& t, const std::string& file) {
             const std::string dir = fs::path(file).parent_path().parent_path().string();
             t.mode(dir, 0775);
             return dir;
         },
         "0775"},
        {"our own file in a sticky directory writable by all", false,
         [](auto& t, const std::string& file) {
             // 01777 is the sticky bit on top of 0777. Entries can then be removed or renamed only
             // by their owner, the directory's owner or root, so other users cannot put another
             // file in this one's place.
             t.mode(fs::path(file).parent_path().string(), 01777);
             return std::string();
         },
         ""},
        {"another user's file in a sticky directory", true,
         [](auto& t, const std::string& file) {
             t.mode(fs::path(file).parent_path().string(), 01777);
             // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must
             // return a string.
             EXPECT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
             return file;
         },
         "owner"},
        {"another user's directory", true,
         [](auto&, const std::string& file) {
             const std::string dir = fs::path(file).parent_path().string();
             EXPECT_EQ(chown(dir.c_str(), kOtherUser, kOtherUser), 0);
             return dir;
         },
         "owner"},
        {"a link to a file in a directory writable by all", false,
         [](auto& t, const std::string& file) {
             const std::string open_dir = t.path("open");
             fs::create_directories(open_dir);
             t.mode(open_dir, 0777);
             // The private path becomes a link while the file itself moves to the open directory.
             // The error has to name the target's directory, so the check must follow the link.
             fs::rename(file, open_dir + "/pass");
             fs::create_symlink(open_dir + "/pass", file);
             return open_dir;
         },
         "0777"},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root, the two rows that need chown are passed over without a message.
        if (c.needs_root && geteuid() != 0) continue;  // chown needs root
        // Clears the modes, owners and link left by the previous row; remove_all accepts a path
        // that does not exist.
        fs::remove_all(path("secrets"));
        fs::remove_all(path("open"));
        const std::string file = path("secrets/carol/pass");
        put(file, std::string(kPassword) + "\n");
        // The counter runs on across rows, since those that are taken send a request, so each row
        // is measured from its own start.
        const std::size_t before = emulator_.request_count();
        const std::string named = c.spoil(*this, file);
        const RunResult r = users({"-u", "carol", "--password-file", file});
        if (*c.refused == '\0') {
            EXPECT_EQ(r.exit_code, 0) << shown(r);
            EXPECT_EQ(emulator_.request_count(), before + 1);
            continue;
        }
        EXPECT_EQ(r.exit_code, 78) << shown(r);
        const std::string refused = "mfpbox: the password file " + file + " is refused: ";
        if (std::string(c.refused) == "owner") {
            EXPECT_EQ(r.err, refused + named +
                                 " belongs to another user (uid 4242) who may change it; keep "
                                 "the password file under directories of your own\n");
        } else {
            // For the 0620 row this reads "others may write FILE (mode 0620); chmod go-w FILE":
            // write access for the group is worded like write access for all.
            EXPECT_EQ(r.err, refused + "others may write " + named + " (mode " + c.refused +
                                 "); chmod go-w " + named + "\n");
        }
        EXPECT_EQ(emulator_.request_count(), before);
    }
    // A pipe (--password-file /dev/stdin, <(pass show x)) is nobody's file to change.
    RunOptions piped = on_device({"-u", "carol", "--password-file", "/dev/stdin", "users"});
    piped.stdin_text = std::string(kPassword) + "\n";
    const RunResult r = run_piped(piped);
    EXPECT_EQ(r.exit_code, 0) << shown(r);
}

TEST_F(GuardedFilesTest, ConfigAndKnownDevicesOthersMayChangeAreRefused) {
    const std::string config = config_dir() + "/mfpbox/config.toml";
    const std::string store = config_dir() + "/mfpbox/known_devices";
    const std::string dir = config_dir() + "/mfpbox";
    // An empty file or directory means that no mode is loosened there. args[0] decides which
    // guarded file the row is about: config.toml for -d, known_devices for --https.
    struct Case {
        const char* name;
        std::string file;       // made 0606
        std::string directory;  // made 0777
        std::vector<std::string> args;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"config.toml writable by others", config, "", {"-d", "office"}, config},
        {"its directory writable by all", "", dir, {"-d", "office"}, dir},
        {"known_devices writable by others", store, "", {"--https"}, store},
        {"known_devices' directory writable by all", "", dir, {"--https"}, dir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(store, "127.0.0.1:1 sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n");
        // The profile only where -d names it: config.toml is read for any -d.
        fs::remove(config);
        if (c.args[0] == "-d")
            put(config, "[device.office]\nhost = \"" + emulator_.address() + "\"\n");
        // The row before may have left the directory at 0777. Without this reset, "known_devices
        // writable by others" could be refused for the directory instead of the file it names.
        mode(dir, 0700);
        if (!c.file.empty()) mode(c.file, 0606);
        if (!c.directory.empty()) mode(c.directory, 0777);
        RunOptions options;
        options.args = c.args;
        options.args.push_back("users");
        options.env["XDG_CONFIG_HOME"] = config_dir();
        if (c.args[0] != "-d")
            options.args.insert(options.args.begin(), {"-d", emulator_.address()});
        const std::string before = read(store);
        const RunResult r = run_piped(options);
        EXPECT_EQ(r.exit_code, 78) << shown(r);
        const std::string what = c.args[0] == "-d" ? "config.toml " : "known_devices ";
        EXPECT_NE(r.err.find("mfpbox: " + what + (c.args[0] == "-d" ? config : store) +
                             " is refused: others may write " + c.named),
                  std::string::npos)
            << shown(r);
        EXPECT_NE(r.err.find("; chmod go-w " + c.named), std::string::npos) << shown(r);
        // Nothing was recorded in a store others may change.
        EXPECT_EQ(read(store), before);
        expect_nothing_sent();
    }
}

TEST_F(GuardedFilesTest, APasswordCommandThatHangsIsStoppedAtItsLimit) {
    const std::string pid_file = path("command.pid");
    // $$ is the shell's process number, and exec puts sleep into that same process, so the file
    // holds the number of the process that has to be stopped.
    put(config_dir() + "/mfpbox/config.toml",
        "[device.office]\nhost = \"" + emulator_.address() +
            "\"\nuser = \"carol\"\npassword_command = [\"sh\", \"-c\", \"echo $$ > " + pid_file +
            "; exec sleep 60\"]\npassword_command_timeout = 0.5\n");
    RunOptions options;
    options.args = {"-d", "office", "users"};
    options.env["XDG_CONFIG_HOME"] = config_dir();
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = run_piped(options);
    // 30 s lies between the 0.5 s limit and the 60 s sleep: a slow machine still passes, but a run
    // that waited for the command to finish does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(r.exit_code, 75) << shown(r);
    EXPECT_NE(r.err.find("the password command (sh -c echo $$ > " + pid_file +
                         "; exec sleep 60) gave no password within 0.5 s and was stopped; run "
                         "it alone to see why (or raise password_command_timeout in the "
                         "profile)"),
              std::string::npos)
        << shown(r);
    expect_nothing_sent();
    // The command was ended, not left behind.
    std::ifstream in(pid_file);
    pid_t pid = 0;
    // The test must end here if no number was read: pid would be 0, and kill(0, SIGKILL) would hit
    // the test's own process group.
    ASSERT_TRUE(in >> pid);
    // Signal 0 is not delivered and just tells whether the process exists. A zombie still counts
    // as existing, so the command must have been reaped as well.
    const bool alive = kill(pid, 0) == 0;
    if (alive) kill(pid, SIGKILL);
    EXPECT_FALSE(alive);

    // Within its limit, the same kind of command logs in.
    put(config_dir() + "/mfpbox/config.toml",
        "[device.office]\nhost = \"" + emulator_.address() +
            "\"\nuser = \"carol\"\npassword_command = [\"sh\", \"-c\", \"sleep 0.1; echo " +
            kPassword + "\"]\npassword_command_timeout = 20\n");
    const RunResult ok = run_piped(options);
    EXPECT_EQ(ok.exit_code, 0) << shown(ok);
    // Counted from the start of the test, so the one request belongs to this login and the run
    // with the stopped command added none.
    EXPECT_EQ(emulator_.request_count(), 1u);

    // A limit that is no number of seconds is refused.
    put(config_dir() + "/mfpbox/config.toml",
        "[device.office]\nhost = \"" + emulator_.address() +
            "\"\nuser = \"carol\"\npassword_command = [\"true\"]\npassword_command_timeout = "
            "\"soon\"\n");
    const RunResult bad = run_piped(options);
    EXPECT_EQ(bad.exit_code, 64) << shown(bad);
    EXPECT_NE(bad.err.find("password_command_timeout must be a number of seconds"),
              std::string::npos)
        << shown(bad);
}

}  // namespace
}  // namespace mfpbox::testing
