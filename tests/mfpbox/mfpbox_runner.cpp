/*
 * Runs the mfpbox program as a child process, through pipes or on a terminal, and turns its end
 * into a RunResult. Both ways share child_options() for the setup and result_of() for the ending,
 * so environment, deadline and exit code are handled alike. A one-shot call waits to the end,
 * while PipedChild and TerminalChild let a test act in between and then call finish().
 */
#include "mfpbox_runner.h"

#include <cstdlib>

namespace mfpbox::testing {

namespace {

using tarnwick::testing::ChildOptions;
using tarnwick::testing::ChildProcess;

ChildOptions child_options(const RunOptions& options, bool terminal) {
    ChildOptions child;
    child.argv = {MFPBOX_PATH};
    child.argv.insert(child.argv.end(), options.args.begin(), options.args.end());
    std::map<std::string, std::string> env = base_environment();
    // Applied after the base, so a test's own value replaces an inherited one.
    for (const auto& [k, v] : options.env) env[k] = v;
    child.env = env;
    child.stdin_text = options.stdin_text;
    child.terminal = terminal;
    child.columns = options.columns;
    // Through pipes the child has no controlling terminal to prompt on.
    child.new_session = !terminal;
    return child;
}

// Waits for the end (killing the child at the deadline) and reports it.
RunResult result_of(ChildProcess& child, std::chrono::milliseconds timeout) {
    RunResult result;
    const std::optional<int> status = child.wait_or_kill(timeout);
    result.timed_out = !status;
    // Set only when the child ended by itself. After a signal or a kill at the deadline, exit_code
    // keeps its default, and signal and timed_out tell what happened.
    if (status && child.end_signal() == 0) result.exit_code = *status;
    result.signal = child.end_signal();
    result.out = child.out();
    result.err = child.err();
    result.terminal_at_end = child.terminal_at_end();
    return result;
}

}  // namespace

// Passes on just these names, so other settings of the caller's shell, MFPBOX_PASSWORD for
// instance, cannot change a result. A variable that is not set stays unset instead of becoming
// empty.
std::map<std::string, std::string> base_environment() {
    std::map<std::string, std::string> env;
    for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS",
                             "LSAN_OPTIONS", "TERM"}) {
        if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
}

PipedChild::PipedChild(const RunOptions& options) : child_(child_options(options, false)) {}

PipedChild::~PipedChild() = default;

RunResult PipedChild::finish(std::chrono::milliseconds timeout) {
    return result_of(child_, timeout);
}

RunResult run_piped(const RunOptions& options) {
    PipedChild child(options);
    return child.finish(options.timeout);
}

TerminalChild::TerminalChild(const RunOptions& options) : child_(child_options(options, true)) {}

// Searches everything printed so far, so text that appeared before the call counts as well.
bool TerminalChild::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    return child_.read_until(
        [&text](const ChildProcess& c) { return c.out().find(text) != std::string::npos; },
        timeout);
}

RunResult TerminalChild::finish(std::chrono::milliseconds timeout) {
    return result_of(child_, timeout);
}

// Plays a dialogue: each pair is a prompt and what to type when it shows up.
RunResult run_on_terminal(const RunOptions& options,
                          const std::vector<std::pair<std::string, std::string>>& answers) {
    ChildProcess child(child_options(options, true));
    std::vector<bool> answered(answers.size(), false);
    // Each answer is typed once, when the output so far ends with its key.
    const auto answer = [&](ChildProcess& c) {
        const std::string& out = c.out();
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const std::string& key = answers[i].first;
            // The size check comes first because the subtraction below is unsigned and would wrap
            // while the output is still shorter than the key.
            if (!answered[i] && out.size() >= key.size() &&
                out.compare(out.size() - key.size(), key.size(), key) == 0) {
                // Without this mark the same answer would be typed again whenever the callback ran
                // before new output arrived.
                answered[i] = true;
                c.write_input(answers[i].second);
            }
        }
    };
    child.wait(options.timeout, answer);
    // The waiting is already done, so a child still running now has used up its time; the zero
    // timeout ends it at once and reports it as timed out.
    return result_of(child, std::chrono::milliseconds(0));
}

}  // namespace mfpbox::testing
