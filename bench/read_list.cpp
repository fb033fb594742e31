// Reading lists of 10,000 records (parse, records, freeing the result) beside
// a bare pugixml parse of the same bytes, in the same run: a user list, a
// document list, and one record of 200,000 fields.
//
// The machine is shared and noisy (its speed changes by a factor of two from
// one second to the next), so each figure is the median over interleaved
// rounds (bare parse, read, bare parse, read, ...), after a warm-up, of the
// ratio within a round: a read against the bare parse next to it. glibc
// would otherwise hand the freed megabytes back to the system after some
// iterations and not others; the program (not the library) keeps its heap
// steady with mallopt, so both sides run on a warm heap.
//
// Prints one line per list: medians in ms, the ratio read/bare, and heap
// allocations per record of the whole read as the client reads an answer; a
// line for the tree reader alone (parse, then the result's load_xml); for the
// lists a line with a plain reader over the tree (same parse, same records,
// none of the client's rules), the floor of what a tree read costs. The bare parse is
// pugixml's with comments kept; the plain reader parses as the client does
// (an element's leading text kept in the element, which makes fewer nodes).
// Then the user list as rpc/encoded stacks write it (records by reference)
// and with its texts in pieces, each against the plain list, read as the
// exchange reads them.
//
// Usage: bench_read_list [rounds]
//        bench_read_list --reads [plain-|bare-|tree-]users|documents N
//            N whole reads (or plain reads, bare parses, tree reads) alone,
//            for a profiler

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "execution/soap_response.h"
#include "platform/xml_document.h"
#include "result/list_answer_reader.h"
#include "support/allocation_counter.h"
#include "tarnwick/log.h"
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

// The user list as other SOAP stacks write it: rpc/encoded (every record a
// multiRef referred to by href), or every text in pieces (comment, text,
// comment, CDATA section).
const std::string& encoded_user_list_text() {
    static const std::string text = [] {
        std::string records;
        std::string refs;
        for (int i = 0; i < kRecords; ++i) {
            const std::string n = std::to_string(i);
            refs += "<UserInfo href='#u" + n + "'/>";
            records += "<multiRef id='u" + n +
                       "' xsi:type='m:UserInfo'><UserID xsi:type="
                       "'xsd:string'>" +
                       n + "</UserID><UserLoginName xsi:type='xsd:string'>user" + n +
                       "</UserLoginName><UserName xsi:type='xsd:string'>User Name " + n +
                       "</UserName><UserNameKana xsi:type='xsd:string'>USER NAME KANA " + n +
                       "</UserNameKana></multiRef>";
        }
        return "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/' "
               "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><SOAP-ENV:Body>"
               "<m:getUserListResponse xmlns:m='urn:box'><USER_INFO_LIST href='#l'/>"
               "</m:getUserListResponse><multiRef id='l'><UserCount xsi:type='xsd:int'>10000"
               "</UserCount>" +
               refs + "</multiRef>" + records + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    }();
    return text;
}

const std::string& pieces_user_list_text() {
    static const std::string text = [] {
        const auto pieces = [](const std::string& head, const std::string& tail) {
            return "<!-- a -->" + head + "<!-- b --><![CDATA[" + tail + "]]>";
        };
        std::string list = "<USER_INFO_LIST><UserCount>" + pieces("100", "00") + "</UserCount>";
        for (int i = 0; i < kRecords; ++i) {
            const std::string n = std::to_string(i);
            list += "<UserInfo><UserID>" + pieces(n, "") + "</UserID><UserLoginName>" +
                    pieces("user", n) + "</UserLoginName><UserName>" + pieces("User Name", n) +
                    "</UserName><UserNameKana>" + pieces("USER NAME", " KANA " + n) +
                    "</UserNameKana></UserInfo>";
        }
        return envelope("getUserList", list + "</USER_INFO_LIST>");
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

const std::string& wide_record_text() {
    static const std::string text = [] {
        std::string fields;
        for (int i = 0; i < 200000; ++i) {
            const std::string n = std::to_string(i);
            fields += "<F" + n + ">" + n + "</F" + n + ">";
        }
        return envelope("getUserList", "<USER_INFO_LIST><UserCount>1</UserCount><UserInfo>" +
                                           fields + "</UserInfo></USER_INFO_LIST>");
    }();
    return text;
}

using Clock = std::chrono::steady_clock;

// The bare parse: pugixml's defaults, with comments kept as the client keeps them.
constexpr unsigned int kBareOptions = pugi::parse_default | pugi::parse_comments;
// The client's options.
constexpr unsigned int kClientOptions = kBareOptions | pugi::parse_embed_pcdata;

double bare_parse_ms(const std::string& text) {
    const auto start = Clock::now();
    {
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), kBareOptions);
        if (!parsed) std::fprintf(stderr, "bare parse failed\n");
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What the read costs at the least on this machine: the same parse and the
// same public records, filled through their setters by exact names, with none
// of the client's rules (local names, one node per field, lines, defaults).
double plain_read_ms(const std::string& text, SERVICE_ID service, std::size_t records) {
    const auto start = Clock::now();
    std::size_t read = 0;
    {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size(), kClientOptions);
        const pugi::xml_node list =
            doc.document_element().first_child().first_child().first_child();
        if (service == SERVICE_ID_USER_GET_LIST) {
            std::vector<UserInfo> users;
            users.reserve(records);
            for (pugi::xml_node entry = list.first_child(); entry; entry = entry.next_sibling()) {
                if (std::strcmp(entry.name(), "UserInfo") != 0) continue;
                UserInfo& user = users.emplace_back();
                for (pugi::xml_node field = entry.first_child(); field;
                     field = field.next_sibling()) {
                    const char* name = field.name();
                    const char* value = field.child_value();
                    if (std::strcmp(name, "UserID") == 0) {
                        user.set_user_id(value);
                    } else if (std::strcmp(name, "UserLoginName") == 0) {
                        user.set_user_login_name(value);
                    } else if (std::strcmp(name, "UserName") == 0) {
                        user.set_user_name(value);
                    } else if (std::strcmp(name, "UserNameKana") == 0) {
                        user.set_user_name_kana(value);
                    }
                }
            }
            read = users.size();
        } else {
            std::vector<std::unique_ptr<BaseDocInfo>> docs;
            docs.reserve(records);
            for (pugi::xml_node entry = list.first_child(); entry; entry = entry.next_sibling()) {
                if (std::strcmp(entry.name(), "UserDocInfo") != 0) continue;
                auto doc_info = std::make_unique<UserDocInfo>();
                for (pugi::xml_node field = entry.first_child(); field;
                     field = field.next_sibling()) {
                    const char* name = field.name();
                    const char* value = field.child_value();
                    if (std::strcmp(name, "DocumentName") == 0) {
                        doc_info->set_name(value);
                    } else if (std::strcmp(name, "PageCount") == 0) {
                        doc_info->set_total_page(std::strtoul(value, nullptr, 10));
                    } else if (std::strcmp(name, "Resolution") == 0) {
                        doc_info->set_resolution(value);
                    } else if (std::strcmp(name, "DataSize") == 0) {
                        doc_info->set_data_size(std::strtoul(value, nullptr, 10));
                    } else if (std::strcmp(name, "SaveDate") == 0) {
                        doc_info->set_timestamp(value);
                    } else if (std::strcmp(name, "DocumentSize") == 0) {
                        doc_info->set_page_size(value);
                    } else if (std::strcmp(name, "Color") == 0) {
                        doc_info->set_color_mode(std::strcmp(value, "color") == 0
                                                     ? COLOR_MODE_COLOR
                                                     : COLOR_MODE_UNKNOWN);
                    }
                }
                docs.push_back(std::move(doc_info));
            }
            read = docs.size();
        }
    }
    if (read != records) std::fprintf(stderr, "the plain reader missed records\n");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The whole read as the client reads an answer: the long lists in one pass
// over the text (falling back to the tree where that reader leaves the
// answer), the result with its records, and freeing it. With tree set, the
// tree reader alone: parse, the result's load_xml, freeing both.
double read_ms(const std::string& text, SERVICE_ID service, std::size_t records, long* allocs,
               bool tree = false) {
    const RequestInfo request(service, 1, "10.0.0.5");
    const long before = tarnwick::testing::allocation_count();
    const auto start = Clock::now();
    {
        std::unique_ptr<ResultInfo> result;
        if (!tree) result = ListAnswerReader::read(request, text.data(), text.size());
        if (!tree && !result) std::fprintf(stderr, "the one-pass reader left the answer\n");
        XmlDocument doc;
        if (!result) {
            doc.load(text);
            result.reset(ResultInfo::create_result_info(request));
            result->load_xml(doc.root().first_child());  // the Body
        }
        if (result->get_result_code() != RESULT_CODE_SUCCESS ||
            (records != 1 && records_read(*result) != records)) {
            std::fprintf(stderr, "the list was not read\n");
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    *allocs = tarnwick::testing::allocation_count() - before;
    return ms;
}

// The read as the exchange makes it: the one-pass reader, else the parsed
// response (its references resolved) and the result's load_xml.
double exchange_read_ms(const std::string& text, SERVICE_ID service, std::size_t records) {
    const RequestInfo request(service, 1, "10.0.0.5");
    const auto start = Clock::now();
    {
        std::unique_ptr<ResultInfo> result =
            ListAnswerReader::read(request, text.data(), text.size());
        SoapResponse response;
        if (!result) {
            response.load(text);
            result.reset(ResultInfo::create_result_info(request));
            result->load_xml(response.body());
        }
        if (result->get_result_code() != RESULT_CODE_SUCCESS || records_read(*result) != records) {
            std::fprintf(stderr, "the list was not read\n");
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of each round's ratio of the two sides.
double paired_ratio(const std::vector<double>& top, const std::vector<double>& bottom) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < top.size() && i < bottom.size(); ++i) {
        ratios.push_back(top[i] / bottom[i]);
    }
    return median(ratios);
}

void compare(const char* name, const std::string& text, SERVICE_ID service, std::size_t records,
             int rounds) {
    const bool plain = records != 1;  // a plain reader for the lists
    std::vector<double> bare, read, least, tree;
    long allocs = 0, tree_allocs = 0;
    for (int i = 0; i < 3; ++i) {  // warm-up
        bare_parse_ms(text);
        read_ms(text, service, records, &allocs);
        read_ms(text, service, records, &tree_allocs, true);
        if (plain) plain_read_ms(text, service, records);
    }
    for (int i = 0; i < rounds; ++i) {
        bare.push_back(bare_parse_ms(text));
        read.push_back(read_ms(text, service, records, &allocs));
        tree.push_back(read_ms(text, service, records, &tree_allocs, true));
        if (plain) least.push_back(plain_read_ms(text, service, records));
    }
    std::printf(
        "%-22s bare parse %8.2f ms   whole read %8.2f ms   ratio %5.2fx   allocs/record %.2f\n",
        name, median(bare), median(read), paired_ratio(read, bare),
        static_cast<double>(allocs) / static_cast<double>(records));
    std::printf("%-22s tree read %9.2f ms   ratio %5.2fx   allocs/record %.2f\n", "", median(tree),
                paired_ratio(tree, bare),
                static_cast<double>(tree_allocs) / static_cast<double>(records));
    if (plain) {
        std::printf("%-22s plain reader %6.2f ms   ratio %5.2fx   whole read / plain %5.2fx\n", "",
                    median(least), paired_ratio(least, bare), paired_ratio(read, least));
    }
}

// The same list in another form against the plain one, read as the
// exchange reads each, in interleaved rounds.
void compare_form(const char* name, const std::string& text, int rounds) {
    std::vector<double> plain, other;
    for (int i = 0; i < 3; ++i) {  // warm-up
        exchange_read_ms(user_list_text(), SERVICE_ID_USER_GET_LIST, kRecords);
        exchange_read_ms(text, SERVICE_ID_USER_GET_LIST, kRecords);
    }
    for (int i = 0; i < rounds; ++i) {
        plain.push_back(exchange_read_ms(user_list_text(), SERVICE_ID_USER_GET_LIST, kRecords));
        other.push_back(exchange_read_ms(text, SERVICE_ID_USER_GET_LIST, kRecords));
    }
    std::printf("%-22s read %8.2f ms   plain %8.2f ms   ratio to plain %5.2fx\n", name,
                median(other), median(plain), paired_ratio(other, plain));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--reads") {
        // Reads alone, for a profiler: --reads [plain-|bare-]users|documents N
        const std::string what = argv[2];
        const bool users = what.size() >= 5 && what.compare(what.size() - 5, 5, "users") == 0;
        const bool plain = what.compare(0, 6, "plain-") == 0;
        const bool bare = what.compare(0, 5, "bare-") == 0;
        const bool tree = what.compare(0, 5, "tree-") == 0;
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
        long allocs = 0;
        const std::string& text = users ? user_list_text() : doc_list_text();
        const SERVICE_ID service = users ? SERVICE_ID_USER_GET_LIST : SERVICE_ID_DOC_GET_LIST;
        for (int i = argc > 3 ? std::atoi(argv[3]) : 1; i > 0; --i) {
            if (bare) {
                bare_parse_ms(text);
            } else if (plain) {
                plain_read_ms(text, service, kRecords);
            } else {
                read_ms(text, service, kRecords, &allocs, tree);
            }
        }
        return 0;
    }
    int rounds = 41;
    if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
    // The program's heap, not the library's: no trimming, no mmap for big blocks.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    // The library's default state: log enabled at FINE, no stream registered.
    std::printf(
        "rounds %d (interleaved; ratios are medians of each round's), log enabled with no stream\n",
        rounds);
    compare("users x10000", user_list_text(), SERVICE_ID_USER_GET_LIST, kRecords, rounds);
    compare("documents x10000", doc_list_text(), SERVICE_ID_DOC_GET_LIST, kRecords, rounds);
    compare("1 user, 200000 fields", wide_record_text(), SERVICE_ID_USER_GET_LIST, 1,
            std::max(3, rounds / 8));
    compare_form("users x10000 encoded", encoded_user_list_text(), rounds);
    compare_form("users x10000 pieces", pieces_user_list_text(), rounds);
    return 0;
}
