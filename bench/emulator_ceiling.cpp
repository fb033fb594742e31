// The emulator's own ceiling: getUserList round trips against the in-process
// emulator with a bare libcurl POST on one reused handle, so that the
// emulator's cost is not mistaken for the client's.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "mfpemu/emulator.h"

namespace {

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

const char* const kRequest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>"
    "<m:getUserList xmlns:m=\"urn:bench\"><UserName>admin</UserName>"
    "<UserPassword>admin</UserPassword></m:getUserList></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// arg 0: 1 = keep the connection between requests, 0 = a new connection each time
// (as the client library makes one per exchange).
void BM_EmulatorGetUserList(benchmark::State& state) {
    mfpemu::Emulator emu;
    mfpemu::seed_demo(emu.device());
    std::string endpoint = emu.endpoint();
    std::string answer;
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: getUserList");
    curl_easy_setopt(curl, CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kRequest);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, state.range(0) ? 0L : 1L);
    std::size_t bytes = 0;
    for (auto _ : state) {
        answer.clear();
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK || status != 200) {
            state.SkipWithError("getUserList failed");
            break;
        }
        bytes += answer.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["answer_bytes"] = static_cast<double>(answer.size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_EmulatorGetUserList)->ArgName("keepalive")->Arg(1)->Arg(0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
