// Reading a document list of 10,000 documents (parse, records, freeing the
// result) beside a bare pugixml parse of the same text, in the same run.

#include <benchmark/benchmark.h>

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "platform/xml_document.h"
#include "tarnwick/result.h"

namespace {

using namespace tarnwick;

const std::string& response_text() {
    // Built on the first call and then shared; both benchmarks fetch it before their loops, so
    // building it is not timed.
    static const std::string text = [] {
        std::string t =
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
            "<SOAP-ENV:Body><m:getDocListResponse xmlns:m='urn:box'><DOC_INFO_LIST>"
            "<BoxBaseInfo BoxKind='user_box' BoxNumber='12'/><DocumentCount>10000</DocumentCount>";
        for (int i = 0; i < 10000; ++i) {
            const std::string n = std::to_string(i);
            // Page counts cycle from 1 to 40: record 39 gets 40 pages, record 40 gets 1 again and
            // a DataSize of 100040.
            t += "<UserDocInfo><DocumentName>Scan_" + n + "</DocumentName><PageCount>" +
                 std::to_string(1 + i % 40) +
                 "</PageCount><Resolution>600x600</Resolution><DataSize>" +
                 std::to_string(100000 + i) +
                 "</DataSize><SaveDate>2024-05-01T10:20:30</SaveDate><DocumentSize>A4"
                 "</DocumentSize><Color>color</Color></UserDocInfo>";
        }
        t += "</DOC_INFO_LIST></m:getDocListResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        return t;
    }();
    return text;
}

void BM_BarePugixmlParse(benchmark::State& state) {
    const std::string& text = response_text();
    for (auto _ : state) {
        // Declared inside the loop so that freeing the tree is timed, as it is in BM_ReadDocList.
        pugi::xml_document doc;
        // load_buffer parses a private copy, which leaves the shared text intact for the next
        // iteration.
        pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(parsed.status);
    }
    // Both benchmarks count the bytes of the same XML text, so their throughputs compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BarePugixmlParse)->Unit(benchmark::kMillisecond);

void BM_ReadDocList(benchmark::State& state) {
    const std::string& text = response_text();
    // The service id here must stay the document list's, because the cast to ResultInfo_DocList
    // below is unchecked.
    const RequestInfo request(SERVICE_ID_DOC_GET_LIST, 1, "10.0.0.5");
    for (auto _ : state) {
        // The result is declared after the document and is therefore destroyed before it; both are
        // freed within the timed iteration.
        XmlDocument doc;
        doc.load(text);
        std::unique_ptr<ResultInfo> result(ResultInfo::create_result_info(request));
        result->load_xml(doc.root().first_child());  // the Body
        // The result code is tested first, so the list is looked at only after a success. The size
        // must match the generator's 10000 records, or the run is reported as an error.
        if (result->get_result_code() != RESULT_CODE_SUCCESS ||
            static_cast<ResultInfo_DocList&>(*result).get_list().size() != 10000) {
            state.SkipWithError("the list was not read");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadDocList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
