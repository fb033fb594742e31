// The cost of a line that the filter drops, next to an empty loop body, and
// of a line that is written. The program counts heap allocations through
// replaced global allocation functions and reports them per iteration.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "support/allocation_counter.h"
#include "tarnwick/log.h"

namespace {

using tarnwick::Log;

void report_allocations(benchmark::State& state, long before) {
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(tarnwick::testing::allocation_count() - before) /
                           static_cast<double>(state.iterations()));
}

// The baseline: a body with no instruction. The compiler barrier only keeps
// the loop from being removed altogether.
void BM_EmptyLoopBody(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EmptyLoopBody);

// Below the minimum level: the arguments, one of them a long text, must not be
// formatted.
void BM_FilteredPuts(benchmark::State& state) {
    Log log;
    std::ostringstream out;
    log.append_output(&out);
    log.set_level(Log::ERR);
    out.str("");
    const std::string big(2000, 'x');
    const long before = tarnwick::testing::allocation_count();
    for (auto _ : state) {
        log.puts(Log::FINE, "trace %s %d %f", big.c_str(), 42, 1.5);
    }
    report_allocations(state, before);
    if (!out.str().empty()) state.SkipWithError("a filtered line was written");
}
BENCHMARK(BM_FilteredPuts);

// Below the minimum level with arguments that need no memory access to
// evaluate: the test alone.
void BM_FilteredPutsRegisterArgs(benchmark::State& state) {
    Log log;
    std::ostringstream out;
    log.append_output(&out);
    log.set_level(Log::ERR);
    out.str("");
    const long before = tarnwick::testing::allocation_count();
    for (auto _ : state) {
        log.puts(Log::FINE, "trace %s %d", "name", 42);
    }
    report_allocations(state, before);
    if (!out.str().empty()) state.SkipWithError("a filtered line was written");
}
BENCHMARK(BM_FilteredPutsRegisterArgs);

void BM_DisabledPuts(benchmark::State& state) {
    Log log;
    std::ostringstream out;
    log.append_output(&out);
    log.set_enable(false);
    const long before = tarnwick::testing::allocation_count();
    for (auto _ : state) {
        log.puts(Log::ERR, "trace %d", 42);
    }
    report_allocations(state, before);
}
BENCHMARK(BM_DisabledPuts);

void BM_WrittenLine(benchmark::State& state) {
    Log log;
    std::ostringstream out;
    log.append_output(&out);
    const long before = tarnwick::testing::allocation_count();
    for (auto _ : state) {
        log.puts(Log::INFO, "RequestQueue::cancel(id[%d])", 12);
        if (out.tellp() > (1 << 20)) {
            state.PauseTiming();
            out.str("");
            state.ResumeTiming();
        }
    }
    report_allocations(state, before);
}
BENCHMARK(BM_WrittenLine);

}  // namespace

BENCHMARK_MAIN();
