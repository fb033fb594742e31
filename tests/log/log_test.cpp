/*
 * Drives Log through string streams and reads back what it wrote, checking prefix, cutting,
 * filtering, stream registration, failure handling and threading. Most tests follow one path:
 * register a stream, empty it, call puts, then split the text with lines_of and take it apart with
 * LINE or messages_of. Emptying matters because append_output itself writes a line to the
 * registered streams while the level allows it. Two puts overloads are compared throughout: the
 * formatting one obeys the enabled flag and minimum level and cuts long messages, the std::string
 * one does neither. The tests build a Log of their own, except the last, which looks at the shared
 * instance.
 */
#include "tarnwick/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace tarnwick {
namespace {

// A final newline adds no empty entry, so "a\nb\n" gives two lines and empty text gives none. A
// last line without its newline still counts, which is why a test that cares about the terminator
// checks it separately.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Groups: 1 is the level padded to five characters, 2 the thread id with optional leading spaces,
// 3 to 8 month, day, hour, minute, second and millisecond, 9 the message. Tests pick groups by
// number, so a new group in front shifts them all. The prefix carries no year.
const std::regex LINE(
    R"(^\[(.{5})\]\[( *[0-9]+)\]\[([0-9]{2})/([0-9]{2})-([0-9]{2}):([0-9]{2}):([0-9]{2})\.([0-9]{3})\] (.*)$)");

// The message part of every line, the prefix stripped; a line without the
// prefix is kept whole so that comparisons show it.
std::vector<std::string> messages_of(const std::string& text) {
    std::vector<std::string> messages;
    for (const std::string& line : lines_of(text)) {
        std::smatch m;
        messages.push_back(std::regex_match(line, m, LINE) ? m[9].str() : line);
    }
    return messages;
}

// Packs the fields into one decimal number whose order is the order in time within a year: 3/7
// 14:05:09.042 becomes 307140509042. Only comparison makes sense, as differences are not
// durations. The LL on the first factor makes the whole calculation long long; such values do not
// fit 32 bits.
long long stamp(int month, int day, int hour, int minute, int second, int ms) {
    return ((((month * 100LL + day) * 100 + hour) * 100 + minute) * 100 + second) * 1000 + ms;
}

// Leaves the year out, like the prefix, so callers must compare years themselves.
long long stamp(const LocalTime& t) {
    return stamp(t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

// A stream buffer that refuses every character, so the stream goes bad.
struct FailingBuf : std::streambuf {
    // No put area is ever set, so each character written ends up here, and the eof result makes
    // the ostream set badbit.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

// Swaps std::cerr's buffer for a string for the lifetime of the capture.
struct CerrCapture {
    std::ostringstream text;
    // Must stay declared after text, whose buffer it installs. The destructor body runs before
    // text is destroyed, so std::cerr never points at a dead buffer.
    std::streambuf* saved = std::cerr.rdbuf(text.rdbuf());
    ~CerrCapture() { std::cerr.rdbuf(saved); }
};

TEST(LogLine, PrefixHoldsLevelThreadAndLocalTime) {
    const struct {
        Log::LOG_LEVEL level;
        const char* field;
    } cases[] = {{Log::FINE, "FINE "},
                 {Log::INFO, "INFO "},
                 {Log::WARN, "WARN "},
                 {Log::ERR, "ERR  "},
                 {Log::FATAL, "FATAL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Log log;
        std::ostringstream out;
        log.append_output(&out);
        out.str("");
        // The clock is read on both sides of the call, so the printed time can be checked as a
        // range instead of an exact value.
        const LocalTime before = local_time_now();
        log.puts(c.level, "RequestQueue::cancel(id[%d])", 12);
        const LocalTime after = local_time_now();

        const std::string text = out.str();
        ASSERT_EQ(lines_of(text).size(), 1u) << text;
        const std::string line = lines_of(text)[0];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, LINE)) << line;
        EXPECT_EQ(m[1].str(), c.field);
        const std::string tid = m[2].str();
        EXPECT_GE(tid.size(), 4u);
        // The field is the kernel's thread id, not a pthread handle. std::stoi skips the leading
        // spaces the pattern allows.
        EXPECT_EQ(std::stoi(tid), static_cast<int>(gettid()));
        const long long at = stamp(std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                                   std::stoi(m[6]), std::stoi(m[7]), std::stoi(m[8]));
        // Across New Year the stamps run backwards: 12/31 23:59:59.999 gives 1231235959999, but
        // 1/1 00:00:00.000 gives 101000000000. The range check is skipped then.
        if (before.year == after.year) {
            EXPECT_LE(stamp(before), at);
            EXPECT_LE(at, stamp(after));
        }
        EXPECT_EQ(m[9].str(), "RequestQueue::cancel(id[12])");
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST(LogLine, FormattedMessageIsCutAt523Characters) {
    const struct {
        std::size_t length;
        std::size_t written;
    } cases[] = {{522, 522}, {523, 523}, {524, 523}, {2000, 523}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Log log;
        std::ostringstream out;
        log.append_output(&out);
        out.str("");
        const std::string message(c.length, 'x');
        log.puts(Log::INFO, "%s", message.c_str());
        ASSERT_EQ(messages_of(out.str()).size(), 1u);
        EXPECT_EQ(messages_of(out.str())[0], std::string(c.written, 'x'));
    }
}

TEST(LogLine, TextOverloadIsNeverCut) {
    Log log;
    std::ostringstream out;
    log.append_output(&out);
    out.str("");
    const std::string message(2000, 'y');
    log.puts(Log::INFO, message);
    EXPECT_EQ(messages_of(out.str()), std::vector<std::string>{message});
}

TEST(LogLine, LevelOutsideTheTableIsMarked) {
    Log log;
    std::ostringstream out;
    log.append_output(&out);
    out.str("");
    // One value above the table and one below it. The std::string overload is used because it
    // ignores the minimum level, so even -1 reaches the stream.
    log.puts(static_cast<Log::LOG_LEVEL>(9), std::string("odd"));
    log.puts(static_cast<Log::LOG_LEVEL>(-1), std::string("odd"));
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 7), "[?    ]");
    EXPECT_EQ(lines[1].substr(0, 7), "[?    ]");
}

TEST(LogFilter, OverloadsFilterDifferently) {
    const struct {
        bool enable;
        Log::LOG_LEVEL minimum;
        Log::LOG_LEVEL level;
        bool formatted_written;
    } cases[] = {
        {true, Log::FINE, Log::FINE, true},   {true, Log::INFO, Log::FINE, false},
        {true, Log::INFO, Log::INFO, true},   {true, Log::INFO, Log::FATAL, true},
        {true, Log::FATAL, Log::ERR, false},  {false, Log::FINE, Log::FATAL, false},
        {false, Log::FINE, Log::FINE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "enable " << c.enable << " minimum " << c.minimum << " level " << c.level);
        Log log;
        std::ostringstream out;
        log.append_output(&out);
        out.str("");
        log.set_enable(c.enable);
        log.set_level(c.minimum);
        // The result is true even when the line is filtered out, so it does not tell whether
        // anything was written.
        EXPECT_TRUE(log.puts(c.level, "formatted %d", 1));
        EXPECT_TRUE(log.puts(c.level, std::string("text")));
        std::vector<std::string> expected;
        if (c.formatted_written) {
            expected.push_back("formatted 1");
        }
        expected.push_back("text");  // the text overload ignores the filter
        EXPECT_EQ(messages_of(out.str()), expected);
    }
}

// Every change of the enabled flag, the level or the outputs takes effect for
// the next formatting call, in either direction.
TEST(LogFilter, FollowsEveryChange) {
    Log log;
    std::ostringstream out, other;
    log.append_output(&out);
    const struct {
        const char* step;
        // Lambdas without captures convert to plain function pointers, so each step gets the log
        // and the second stream as arguments.
        void (*change)(Log&, std::ostream&);
        bool written;
    } steps[] = {
        {"initial", [](Log&, std::ostream&) {}, true},
        {"disable", [](Log& l, std::ostream&) { l.set_enable(false); }, false},
        {"level WARN while disabled", [](Log& l, std::ostream&) { l.set_level(Log::WARN); }, false},
        {"enable", [](Log& l, std::ostream&) { l.set_enable(true); }, false},
        {"level INFO", [](Log& l, std::ostream&) { l.set_level(Log::INFO); }, true},
        {"append other", [](Log& l, std::ostream& o) { l.append_output(&o); }, true},
        {"remove all", [](Log& l, std::ostream&) { l.remove_all_output(); }, false},
        {"append other again", [](Log& l, std::ostream& o) { l.append_output(&o); }, true},
        {"remove other", [](Log& l, std::ostream& o) { l.remove_output(&o); }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change(log, other);
        // Without this, the probe of an earlier step would still be found and a filtered step
        // would look written.
        out.str(""), other.str("");
        log.puts(Log::INFO, "probe %d", 1);
        const std::string seen = out.str() + other.str();
        EXPECT_EQ(seen.find("probe 1") != std::string::npos, s.written) << seen;
        // The test that callers make before building text tells the same.
        EXPECT_EQ(log.would_write(Log::INFO), s.written);
        // This overload ignores flag and level, so its line appears exactly when a stream is
        // registered. That makes it the measure for has_output(), which stays true in the
        // "disable" step.
        log.puts(Log::FINE, std::string("text probe"));
        const std::string text_seen = out.str() + other.str();
        EXPECT_EQ(log.has_output(), text_seen.find("text probe") != std::string::npos);
    }
}

TEST(LogFilter, NothingIsWrittenWithoutOutputs) {
    Log log;
    // Shows that a log without streams does not fall back to std::cerr.
    CerrCapture err;
    EXPECT_TRUE(log.puts(Log::FATAL, "x %d", 1));
    EXPECT_TRUE(log.puts(Log::FATAL, std::string("x")));
    std::ostringstream out;
    log.append_output(&out);
    // A log that lost its streams must act like one that never had any.
    log.remove_all_output();
    out.str("");
    EXPECT_TRUE(log.puts(Log::FATAL, "x %d", 1));
    EXPECT_TRUE(log.puts(Log::FATAL, std::string("x")));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.text.str(), "");
}

TEST(LogOutputs, AppendAndRemoveReportToTheRightStreams) {
    Log log;
    std::ostringstream a, b, c;

    EXPECT_TRUE(log.append_output(&a));
    EXPECT_TRUE(log.append_output(&b));
    EXPECT_TRUE(log.append_output(&c));
    // The first message reaches the new stream itself.
    EXPECT_EQ(messages_of(a.str()), (std::vector<std::string>{"Log::append_output() Total[1]",
                                                              "Log::append_output() Total[2]",
                                                              "Log::append_output() Total[3]"}));
    EXPECT_EQ(messages_of(c.str()), std::vector<std::string>{"Log::append_output() Total[3]"});

    a.str(""), b.str(""), c.str("");
    // A duplicate is refused with false and a WARN line. Each stream gets that line once, b
    // included, so b was not entered a second time.
    EXPECT_FALSE(log.append_output(&b));
    const std::vector<std::string> twice{"Log::append_output() - os was already regist."};
    EXPECT_EQ(messages_of(a.str()), twice);
    EXPECT_EQ(messages_of(b.str()), twice);
    EXPECT_EQ(messages_of(c.str()), twice);
    EXPECT_EQ(lines_of(b.str())[0].substr(0, 7), "[WARN ]");

    a.str(""), b.str(""), c.str("");
    EXPECT_TRUE(log.remove_output(&b));
    // The number is the index the stream had: a 0, b 1, c 2. The message goes out after the
    // removal, so b does not see it.
    EXPECT_EQ(messages_of(a.str()), std::vector<std::string>{"Log::remove_output(1)"});
    EXPECT_EQ(b.str(), "");
    EXPECT_EQ(messages_of(c.str()), std::vector<std::string>{"Log::remove_output(1)"});

    a.str(""), c.str("");
    // Removing a stream that is not registered returns false and writes nothing.
    EXPECT_FALSE(log.remove_output(&b));
    EXPECT_EQ(a.str(), "");
    EXPECT_TRUE(log.remove_output(&c));  // later entries moved up: c had index 1
    EXPECT_EQ(messages_of(a.str()), std::vector<std::string>{"Log::remove_output(1)"});

    a.str("");
    log.puts(Log::INFO, "after");
    EXPECT_EQ(messages_of(a.str()), std::vector<std::string>{"after"});
    EXPECT_EQ(b.str(), "");
    EXPECT_EQ(c.str(), "");
}

TEST(LogOutputs, ConfigurationMessagesAreFineAndFiltered) {
    Log log;
    // The level hides only the messages; the calls below still take effect and return true.
    log.set_level(Log::INFO);
    std::ostringstream a, b;
    EXPECT_TRUE(log.append_output(&a));
    EXPECT_TRUE(log.append_output(&b));
    EXPECT_TRUE(log.remove_output(&b));
    EXPECT_EQ(a.str(), "");
}

TEST(LogOutputs, FailingStreamDoesNotStopTheOthers) {
    Log log;
    std::ostringstream before, after;
    FailingBuf refusing;
    std::ostream failing(&refusing);
    // Makes the stream throw when a write fails, instead of only setting its state.
    failing.exceptions(std::ios_base::badbit);

    log.append_output(&before);
    // In place before the failing stream is registered, because the line written by append_output
    // already fails and is reported. Those early reports are cleared below.
    CerrCapture err;
    log.append_output(&failing);
    log.append_output(&after);
    before.str(""), after.str("");
    err.text.str("");

    log.puts(Log::ERR, "line %d", 1);
    log.puts(Log::ERR, "line %d", 2);
    const std::vector<std::string> both{"line 1", "line 2"};
    EXPECT_EQ(messages_of(before.str()), both);
    EXPECT_EQ(messages_of(after.str()), both);

    const auto reports = lines_of(err.text.str());
    // One report for each line, though the stream was already bad before the first.
    ASSERT_EQ(reports.size(), 2u) << err.text.str();
    for (const std::string& report : reports) {
        // rfind with position 0 is a starts-with test; the next check requires some text after the
        // prefix.
        EXPECT_EQ(report.rfind("### Exeption: ", 0), 0u) << report;
        EXPECT_GT(report.size(), std::string("### Exeption: ").size());
    }
    // It stays registered until removed.
    EXPECT_FALSE(log.append_output(&failing));
}

TEST(LogThreads, LinesStayWholeAndInTheSameOrderOnEveryStream) {
    constexpr int THREADS = 8;
    constexpr int LINES = 1000;
    Log log;
    std::ostringstream a, b;
    log.append_output(&a);
    log.append_output(&b);
    a.str(""), b.str("");

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < LINES; ++i) {
                // Even lines take the formatting overload and odd ones the text overload, with the
                // same wording, so the two must also keep out of each other's way.
                if (i % 2 == 0) {
                    log.puts(Log::INFO, "thread[%d] line[%d] %s", t, i, "payload-payload-payload");
                } else {
                    log.puts(Log::INFO, "thread[" + std::to_string(t) + "] line[" +
                                            std::to_string(i) + "] payload-payload-payload");
                }
            }
        });
    }
    for (auto& thread : threads) {
        // The streams may be read only once every writer has ended.
        thread.join();
    }

    EXPECT_EQ(a.str(), b.str());
    const auto lines = lines_of(a.str());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * LINES));
    // The line number expected next from each thread. Threads may interleave freely, but each
    // one's own lines must rise by one.
    std::vector<int> next(THREADS, 0);
    // The thread number is a single digit, so more than ten THREADS would need a wider pattern.
    const std::regex body(R"(thread\[([0-9])\] line\[([0-9]+)\] payload-payload-payload)");
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, LINE)) << line;
        const std::string message = m[9].str();
        std::smatch n;
        ASSERT_TRUE(std::regex_match(message, n, body)) << line;
        const int t = std::stoi(n[1]);
        EXPECT_EQ(std::stoi(n[2]), next[t]) << line;
        // Continues from the number found, so one gap is reported once and not again for every
        // later line.
        next[t] = std::stoi(n[2]) + 1;
    }
    EXPECT_EQ(next, std::vector<int>(THREADS, LINES));
}

// Expects the defaults, so a test in the same process that changes the shared log must restore it.
TEST(LogManagerTest, OneInstanceForTheProcess) {
    Log& log = LogManager::log();
    EXPECT_EQ(&log, &LogManager::log());
    EXPECT_TRUE(log.is_enable());
    EXPECT_EQ(log.get_level(), Log::FINE);
}

}  // namespace
}  // namespace tarnwick
