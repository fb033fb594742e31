// Reading a user list of 10,000 users (parse, records, freeing the result)
// beside a bare pugixml parse of the same text, in the same run.

#include <benchmark/benchmark.h>

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "platform/xml_document.h"
#include "tarnwick/result.h"

namespace {

using namespace tarnwick;

// The text is built once, on the first call, and kept in a function-local static. Both benchmarks
// fetch it before their timed loops, so neither pays for building it.
const std::string& response_text() {
    static const std::string text = [] {
        std::string t =
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
            "<SOAP-ENV:Body><m:getUserListResponse xmlns:m='urn:box'><USER_INFO_LIST>"
            "<UserCount>10000</UserCount>";
        // The loop bound must agree with the UserCount above and with the size BM_ReadUserList
        // checks; the ids run from 0 to 9999.
        for (int i = 0; i < 10000; ++i) {
            const std::string n = std::to_string(i);
            t += "<UserInfo><UserID>" + n + "</UserID><UserLoginName>user" + n +
                 "</UserLoginName><UserName>User Name " + n +
                 "</UserName><UserNameKana>USER NAME KANA " + n + "</UserNameKana></UserInfo>";
        }
        t += "</USER_INFO_LIST></m:getUserListResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        return t;
    }();
    return text;
}

void BM_BarePugixmlParse(benchmark::State& state) {
    const std::string& text = response_text();
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a private copy, so the shared text stays intact for the next
        // iteration. The document lives inside the loop, which puts its destruction in the
        // measured time too.
        pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(parsed.status);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BarePugixmlParse)->Unit(benchmark::kMillisecond);

void BM_ReadUserList(benchmark::State& state) {
    const std::string& text = response_text();
    const RequestInfo request(SERVICE_ID_USER_GET_LIST, 1, "10.0.0.5");
    for (auto _ : state) {
        XmlDocument doc;
        doc.load(text);
        // Declared after the document, the result is destroyed before it at the end of each
        // iteration.
        std::unique_ptr<ResultInfo> result(ResultInfo::create_result_info(request));
        result->load_xml(doc.root().first_child());  // the Body
        // The cast relies on the service id given to the request above. It is reached only when
        // the result code reports success.
        if (result->get_result_code() != RESULT_CODE_SUCCESS ||
            static_cast<ResultInfo_UserList&>(*result).get_list().size() != 10000) {
            // SkipWithError marks the run as failed but does not leave the loop; the break does.
            state.SkipWithError("the list was not read");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadUserList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
