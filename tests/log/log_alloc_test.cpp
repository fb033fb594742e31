// A filtered line must cost no heap allocation. This program replaces the
// global allocation functions to count calls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/allocation_counter.h"
#include "tarnwick/log.h"

namespace tarnwick {
namespace {

TEST(LogAllocation, FilteredCallsAllocateNothing) {
    Log log;
    std::ostringstream out;
    log.append_output(&out);
    const std::string big(4000, 'z');

    // The counter itself works: an enabled line allocates.
    long start = tarnwick::testing::allocation_count();
    log.puts(Log::INFO, "%s", big.c_str());
    EXPECT_GT(tarnwick::testing::allocation_count(), start);

    const struct {
        const char* name;
        bool enable;
        Log::LOG_LEVEL minimum;
        bool keep_output;
    } cases[] = {{"below minimum", true, Log::WARN, true},
                 {"disabled", false, Log::FINE, true},
                 {"no output", true, Log::FINE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.set_enable(c.enable);
        log.set_level(c.minimum);
        if (!c.keep_output) {
            log.remove_all_output();
        }
        out.str("");
        start = tarnwick::testing::allocation_count();
        for (int i = 0; i < 100; ++i) {
            log.puts(Log::FINE, "trace %s %d %f", big.c_str(), i, 1.5);
        }
        EXPECT_EQ(tarnwick::testing::allocation_count(), start);
        EXPECT_EQ(out.str(), "");
        log.set_enable(true);
        log.set_level(Log::FINE);
        log.append_output(&out);
    }
}

}  // namespace
}  // namespace tarnwick
