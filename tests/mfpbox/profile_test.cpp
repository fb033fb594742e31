// Named devices in config.toml: -d NAME takes the host, the account and the
// password source from the profile; the command line wins; a password in a
// file others can read is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "mfpbox_fixture.h"

namespace mfpbox::testing {
namespace {

// Runs the mfpbox program against the emulated device with a config.toml in a scratch directory,
// then checks the exit code, the printed text and the credentials the device received. The order
// is fixed: SetUp makes the directory, write_config fills the file in it, and run_office points
// the program there and selects the profile office. Tests that need another -d, or none, build
// their options themselves. A test keeps one emulator throughout, so its requests add up unless
// the recorder is cleared.
class ProfileTest : public MfpboxTest {
  protected:
    // The emulator and the scratch directory belong to the base fixture, so its SetUp goes first.
    // With login required, a wrong password shows up as a refusal by the device.
    void SetUp() override {
        MfpboxTest::SetUp();
        emulator_.device().set_login_required(true);
        std::filesystem::create_directories(scratch_ / "config" / "mfpbox");
    }

    // Writes config.toml with one [device.office] of these lines (mode as given).
    void write_config(const std::string& lines, mode_t mode = 0600) const {
        const std::string path = config_file();
        std::ofstream(path) << "# devices\n[device.office]\nhost = \"" << emulator_.address()
                            << "\"\n"
                            << lines;
        // Sets the mode outright, whatever the umask or an earlier call in the same test left on
        // the file.
        chmod(path.c_str(), mode);
    }
    std::string config_file() const {
        return (scratch_ / "config" / "mfpbox" / "config.toml").string();
    }

    RunResult run_office(std::vector<std::string> args,
                         std::map<std::string, std::string> env = {}) const {
        RunOptions options;
        options.args = {"-d", "office"};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.env = std::move(env);
        // Set after the caller's variables are taken over, so env cannot point the program at
        // another configuration.
        options.env["XDG_CONFIG_HOME"] = (scratch_ / "config").string();
        return run_piped(options);
    }
};

TEST_F(ProfileTest, AProfileGivesTheDeviceTheAccountAndThePasswordCommand) {
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int exit_code;
        std::string user_sent;  // "" when nothing may be sent
        std::string password_sent;
        std::string says;
    };
    // Backslashes pass through C++, TOML and printf in turn, so the first command prints alice and
    // a newline, yet the password sent has no newline. In the second case the string is split into
    // words but $HOME stays as it is; the device gets it as the password and answers error 20.
    // Where the command line wins, the profile's command is false, so success shows that its
    // failure did not matter.
    const std::vector<Case> cases = {
        {"password_command as an argument vector",
         "user = \"alice\"\npassword_command = [\"printf\", \"%s\\\\n\", \"alice\"]\n",
         {"users"},
         {},
         0,
         "alice",
         "alice",
         ""},
        {"no shell reads password_command",
         "user = \"alice\"\npassword_command = \"printf %s $HOME\"\n",
         {"users"},
         {},
         65,
         "alice",
         "$HOME",
         "error 20"},
        {"the command line wins",
         "user = \"alice\"\npassword_command = [\"false\"]\n",
         {"-u", "bob", "users"},
         {{"MFPBOX_PASSWORD", "bob"}},
         0,
         "bob",
         "bob",
         ""},
        {"another user does not get the profile's password",
         "user = \"alice\"\npassword_command = [\"printf\", \"alice\"]\n",
         {"-u", "bob", "users"},
         {},
         64,
         "",
         "",
         "no terminal to ask on"},
        {"a failing password_command",
         "user = \"alice\"\npassword_command = [\"false\"]\n",
         {"users"},
         {},
         64,
         "",
         "",
         "password command (false) failed"},
        {"a missing password_command",
         "user = \"alice\"\npassword_command = [\"no-such-command-here\"]\n",
         {"users"},
         {},
         64,
         "",
         "",
         "cannot run"},
        {"a password in a private file",
         "user = \"alice\"\npassword = \"alice\"\n",
         {"users"},
         {},
         0,
         "alice",
         "alice",
         ""},
        {"password_file under the home directory",
         "user = \"alice\"\npassword_file = \"~/mfp-pass\"\n",
         {"users"},
         {{"HOME", scratch_.string()}},
         0,
         "alice",
         "alice",
         ""},
        {"broken TOML", "user = alice\n", {"users"}, {}, 64, "", "", "config.toml line 4"},
    };
    std::ofstream(scratch_ / "mfp-pass") << "alice\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row counts its own requests; without this the checks for none or exactly one would
        // see those of earlier rows.
        emulator_.recorder().clear();
        write_config(c.config);
        const RunResult r = run_office(c.args, c.env);
        EXPECT_EQ(r.exit_code, c.exit_code) << shown(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // These rows must fail before anything is sent, so there is no request to look into.
        if (c.user_sent.empty()) {
            EXPECT_EQ(emulator_.request_count(), 0u);
            continue;
        }
        ASSERT_EQ(emulator_.request_count(), 1u);
        EXPECT_EQ(emulator_.requests()[0].value("UserName"), c.user_sent);
        EXPECT_EQ(emulator_.requests()[0].value("UserPassword"), c.password_sent);
    }
}

TEST_F(ProfileTest, APasswordOthersCanReadIsRefused) {
    // 0640 opens the file to the group only and 0604 to others only, so either read bit alone must
    // be enough for a refusal.
    for (mode_t mode : {0644, 0640, 0604}) {
        // The trace prints the mode in decimal: 0644 appears as 420.
        SCOPED_TRACE(mode);
        write_config("user = \"alice\"\npassword = \"alice\"\n", mode);
        const RunResult r = run_office({"users"});
        EXPECT_EQ(r.exit_code, 64) << shown(r);
        EXPECT_NE(r.err.find("chmod 600 " + config_file()), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("alice\""), std::string::npos) << r.err;
    }
    // Without a password in it, the same file may be read by others.
    write_config("user = \"alice\"\npassword_command = [\"printf\", \"alice\"]\n", 0644);
    EXPECT_EQ(run_office({"users"}).exit_code, 0);
    // The recorder is not cleared in this test, so a count of one also shows that the three
    // refused runs sent nothing.
    EXPECT_EQ(emulator_.request_count(), 1u);
}

TEST_F(ProfileTest, ANameWithoutAProfileIsAHost) {
    write_config("user = \"alice\"\n");
    RunOptions options = on_device({"users"});  // -d 127.0.0.1:PORT, no profile of that name
    options.env["XDG_CONFIG_HOME"] = (scratch_ / "config").string();
    options.env["MFPBOX_PASSWORD"] = "alice";
    // The first two arguments are -d and its value; the account goes in behind them and before the
    // command.
    options.args.insert(options.args.begin() + 2, {"-u", "alice"});
    const RunResult r = run_piped(options);
    EXPECT_EQ(r.exit_code, 0) << shown(r);
}

// The mistakes people make in a profile are named: unknown keys (with the
// key meant), a -d NAME that is neither a profile nor a host (with the
// profiles), and a broken file stands only in the way of a profile.
TEST_F(ProfileTest, MistakesInTheFileAreNamed) {
    write_config("usr = \"bob\"\nport = 44259\nuser = \"alice\"\n");
    const RunResult warned = run_office({"users"}, {{"MFPBOX_PASSWORD", "alice"}});
    EXPECT_EQ(warned.exit_code, 0) << shown(warned);
    for (const char* said :
         {"[device.office]: unknown key \"usr\" ignored (did you mean \"user\"?)",
          "unknown key \"port\" ignored (the port goes in host = "
          "\"HOST:PORT\")"}) {
        EXPECT_NE(warned.err.find(said), std::string::npos) << said << "\n" << warned.err;
    }

    // The same file that only drew warnings above, with exit code 0, makes config check end with
    // 64.
    const RunResult check = run_office({"--json", "config", "check"});
    EXPECT_EQ(check.exit_code, 64) << shown(check);
    // Another JSON object may follow on a line of its own, and parse() refuses trailing text, so
    // only the part before it is read.
    const auto listed = nlohmann::json::parse(check.out.substr(0, check.out.find("\n{")));
    EXPECT_EQ(listed["profiles"][0]["name"], "office");
    EXPECT_EQ(listed["profiles"][0]["host"], emulator_.address());
    EXPECT_EQ(listed["warnings"].size(), 2u);
    write_config("user = \"alice\"\n");
    const RunResult clean = run_office({"config", "check"});
    EXPECT_EQ(clean.exit_code, 0) << shown(clean);
    EXPECT_NE(clean.out.find("office: " + emulator_.address() + ", user alice"), std::string::npos)
        << clean.out;

    RunOptions typo;
    typo.args = {"-d", "ofice", "users"};
    typo.env["XDG_CONFIG_HOME"] = (scratch_ / "config").string();
    const RunResult mistyped = run_piped(typo);
    EXPECT_EQ(mistyped.exit_code, 64) << shown(mistyped);
    EXPECT_NE(mistyped.err.find("-d ofice: no profile of that name in " + config_file() +
                                ", and no host of that name; did you mean office? its "
                                "profiles: office"),
              std::string::npos)
        << mistyped.err;

    // Broken: a profile cannot be read, an address still can be used.
    std::ofstream(config_file()) << "[device.office]\nhost = \n";
    // The profile is needed here for its host, so the broken file is fatal; the run with an
    // address below only gets a warning.
    EXPECT_EQ(run_office({"users"}).exit_code, 64);
    RunOptions direct = on_device({"-u", "alice", "users"});
    direct.env["XDG_CONFIG_HOME"] = (scratch_ / "config").string();
    direct.env["MFPBOX_PASSWORD"] = "alice";
    const RunResult through = run_piped(direct);
    EXPECT_EQ(through.exit_code, 0) << shown(through);
    EXPECT_NE(through.err.find("warning: " + config_file() + " line 2"), std::string::npos)
        << through.err;
}

// What is typed wins over the environment: --emulator with MFPBOX_DEVICE set.
TEST_F(ProfileTest, TheEmulatorOptionWinsOverTheDeviceOfTheEnvironment) {
    RunOptions options;
    options.args = {"--emulator", "users"};
    options.env["MFPBOX_DEVICE"] = "office";
    const RunResult r = run_piped(options);
    EXPECT_EQ(r.exit_code, 0) << shown(r);
    EXPECT_NE(r.out.find("admin"), std::string::npos) << r.out;
    // With both typed neither wins: the contradiction is refused as wrong usage.
    options.args = {"--emulator", "-d", "192.0.2.1", "users"};
    EXPECT_EQ(run_piped(options).exit_code, 64);
}

}  // namespace
}  // namespace mfpbox::testing
