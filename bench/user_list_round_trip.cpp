// User-list round trips through the client (queue, one worker, exchange over
// loopback, reading, delivery) beside a bare libcurl POST of the same envelope
// with a new connection each time, all against the same in-process emulator
// in the same run. Compare items_per_second.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "bare_curl_post.h"
#include "counting_callback.h"
#include "execution/soap_connector.h"
#include "mfpemu/emulator.h"
#include "tarnwick/client.h"

namespace {

using namespace tarnwick;

constexpr const char* kNamespace = "urn:bench";

mfpemu::Emulator& emulator() {
    static mfpemu::Emulator emu;
    static const bool seeded = (mfpemu::seed_demo(emu.device()), true);
    (void)seeded;
    return emu;
}

using tarnwick::bench::CountingCallback;

void BM_ClientUserListRoundTrip(benchmark::State& state) {
    CountingCallback callback;
    MfpSoapClient client;
    client.set_server(emulator().address().c_str(), false);
    client.set_soap_namespace(kNamespace);
    client.set_callback(callback);
    if (!client.start_service(1)) {
        state.SkipWithError("start_service failed");
        return;
    }
    std::uint64_t n = 0;
    for (auto _ : state) {
        if (client.service_user_get_list() < 0 || !callback.wait_for(++n)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    client.stop_service();
}
BENCHMARK(BM_ClientUserListRoundTrip)->UseRealTime();

// arg 0: 1 = a new easy handle per request, 0 = one handle kept, with a fresh
// connection per request (what the client's worker does).
void BM_BareCurlPost(benchmark::State& state) {
    const bool new_handle = state.range(0) != 0;
    tarnwick::bench::BareCurlPost bare(emulator().endpoint(), kNamespace);
    CURL* kept = new_handle ? nullptr : bare.make();
    for (auto _ : state) {
        CURL* curl = new_handle ? bare.make() : kept;
        const bool ok = bare.perform(curl);
        if (new_handle) curl_easy_cleanup(curl);
        if (!ok) {
            state.SkipWithError("POST failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["answer_bytes"] = static_cast<double>(bare.answer().size());
    if (kept != nullptr) curl_easy_cleanup(kept);
}
BENCHMARK(BM_BareCurlPost)->ArgName("new_handle")->Arg(1)->Arg(0)->UseRealTime();

// The worker's HTTP part alone, on the benchmark's thread: the connector with
// its kept handle, without queue, worker, reading or delivery.
void BM_ConnectorPost(benchmark::State& state) {
    const std::string endpoint = emulator().endpoint();
    const std::string envelope =
        tarnwick::bench::BareCurlPost(emulator().endpoint(), kNamespace).envelope();
    SoapConnector connector;
    SoapConnector::Options options;
    options.timeout_ms = 30000;
    for (auto _ : state) {
        const std::string& answer = connector.post(endpoint, "getUserList", envelope, options);
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConnectorPost)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
