// Reading lists of 10,000 records (parse, records, freeing the result) beside
// a bare pugixml parse of the same text, in the same run: a user list and a
// document list.

#include <benchmark/benchmark.h>

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "platform/xml_document.h"
#include "tarnwick/result.h"

namespace {

using namespace tarnwick;

constexpr int kRecords = 10000;

std::string envelope(const char* method, const std::string& list) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
           "<SOAP-ENV:Body><m:" +
           std::string(method) + "Response xmlns:m='urn:box'>" + list + "</m:" + method +
           "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

const std::string& user_list_text() {
    static const std::string text = [] {
        std::string list = "<USER_INFO_LIST><UserCount>10000</UserCount>";
        for (int i = 0; i < kRecords; ++i) {
            const std::string n = std::to_string(i);
            list += "<UserInfo><UserID>" + n + "</UserID><UserLoginName>user" + n +
                    "</UserLoginName><UserName>User Name " + n +
                    "</UserName><UserNameKana>USER NAME KANA " + n + "</UserNameKana></UserInfo>";
        }
        return envelope("getUserList", list + "</USER_INFO_LIST>");
    }();
    return text;
}

const std::string& doc_list_text() {
    static const std::string text = [] {
        std::string list =
            "<DOC_INFO_LIST><BoxBaseInfo BoxKind='user_box' BoxNumber='12'/>"
            "<DocumentCount>10000</DocumentCount>";
        for (int i = 0; i < kRecords; ++i) {
            list += "<UserDocInfo><DocumentName>Scan_" + std::to_string(i) +
                    "</DocumentName><PageCount>" + std::to_string(1 + i % 40) +
                    "</PageCount><Resolution>600x600</Resolution><DataSize>" +
                    std::to_string(100000 + i) +
                    "</DataSize><SaveDate>2024-05-01T10:20:30</SaveDate><DocumentSize>A4"
                    "</DocumentSize><Color>color</Color></UserDocInfo>";
        }
        return envelope("getDocList", list + "</DOC_INFO_LIST>");
    }();
    return text;
}

std::size_t records_read(const ResultInfo& result) {
    if (const auto* users = dynamic_cast<const ResultInfo_UserList*>(&result)) {
        return users->get_list().size();
    }
    if (const auto* docs = dynamic_cast<const ResultInfo_DocList*>(&result)) {
        return docs->get_list().size();
    }
    return 0;
}

void BM_BarePugixmlParse(benchmark::State& state, const std::string& (*text_of)()) {
    const std::string& text = text_of();
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(parsed.status);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadList(benchmark::State& state, SERVICE_ID service, const std::string& (*text_of)()) {
    const std::string& text = text_of();
    const RequestInfo request(service, 1, "10.0.0.5");
    for (auto _ : state) {
        XmlDocument doc;
        doc.load(text);
        std::unique_ptr<ResultInfo> result(ResultInfo::create_result_info(request));
        result->load_xml(doc.root().first_child());  // the Body
        if (result->get_result_code() != RESULT_CODE_SUCCESS || records_read(*result) != kRecords) {
            state.SkipWithError("the list was not read");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_BarePugixmlParse, users, user_list_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadList, users, SERVICE_ID_USER_GET_LIST, user_list_text)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BarePugixmlParse, documents, doc_list_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadList, documents, SERVICE_ID_DOC_GET_LIST, doc_list_text)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
