#include "result/list_answer_reader.h"

#include <string>
#include <string_view>

#include "platform/xml_scanner.h"
#include "record/box_base_attributes.h"
#include "record/field_reader.h"
#include "record/reader_lines.h"
#include "record/record_fields.h"
#include "result/list_access.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

namespace {

using Token = XmlScanner::Token;

// One reading of one answer: the scanner, the lines held until the reading
// stands, and the walk through the envelope that every list shares. Each
// step answers false to leave the answer to the tree reader.
class OnePass {
  public:
    OnePass(const char* data, std::size_t size)
        : scanner_(data, size), lines_(ReaderLines::kHold) {}

    XmlScanner& scanner() { return scanner_; }
    ReaderLines& lines() { return lines_; }

    // Up to the kStart of the Envelope's first Body, as SoapResponse finds it.
    bool enter_body();
    // The Body's content: the first element named root_name in document
    // order is read by read_list, from its kStart to its kEnd, as the
    // result's read_root finds it. A Body with a Fault child is the tree
    // reader's.
    template <typename ReadList>
    bool read_body(std::string_view root_name, ReadList&& read_list);
    // What follows the Body, up to the document's end; then the held lines
    // are written, unless there were more than are held.
    bool finish();

    // The children of a list, after its kStart, up to its end: each element
    // child read whole by read_child(local name), and an "Unknown node []"
    // line for each text. An element a child reader leaves open (a box
    // list's entry) has its children read here as the list's own.
    template <typename ReadChild>
    bool read_children(ReadChild&& read_child);
    // The children of an entry, after its kStart, into its record's fields.
    bool read_fields(FieldReader& reader);
    // The number an element that holds one text or none gives (as
    // XmlParseUtil::to_uint reads it), after its kStart.
    bool simple_number(unsigned int& out);
    // An element the list does not know: its line, and its content unread.
    bool skip_unknown();

  private:
    XmlScanner scanner_;
    ReaderLines lines_;
    std::string text_;
};

bool OnePass::enter_body() {
    if (scanner_.next() != XmlScanner::kStart || scanner_.local_name() != "Envelope") return false;
    while (true) {
        switch (scanner_.next()) {
            case XmlScanner::kStart:
                if (same_name(scanner_.local_name(), "Body")) return true;
                if (scanner_.skip_element() != XmlScanner::kEnd) return false;
                break;
            case XmlScanner::kText:
                break;
            default:
                return false;  // no Body, or outside what the scanner takes
        }
    }
}

template <typename ReadList>
bool OnePass::read_body(std::string_view root_name, ReadList&& read_list) {
    const std::size_t body = scanner_.depth();
    bool found = false;
    while (true) {
        switch (scanner_.next()) {
            case XmlScanner::kStart:
                if (scanner_.depth() == body + 1 && same_name(scanner_.local_name(), "Fault"))
                    return false;
                if (!found && same_name(scanner_.local_name(), root_name)) {
                    found = true;
                    if (!read_list()) return false;
                }
                break;
            case XmlScanner::kEnd:
                if (scanner_.depth() < body) return found;
                break;
            case XmlScanner::kText:
                break;
            default:
                return false;
        }
    }
}

template <typename ReadChild>
bool OnePass::read_children(ReadChild&& read_child) {
    const std::size_t depth = scanner_.depth();
    while (true) {
        switch (scanner_.next()) {
            case XmlScanner::kStart:
                if (!read_child(scanner_.local_name())) return false;
                break;
            case XmlScanner::kText:
                lines_.put(Log::FINE, "Unknown node [%s]", "");
                break;
            case XmlScanner::kEnd:
                if (scanner_.depth() < depth) return true;
                break;  // the end of an element left open
            default:
                return false;
        }
    }
}

bool OnePass::finish() {
    while (true) {
        const Token token = scanner_.next();
        if (token == XmlScanner::kDone) break;
        if (token == XmlScanner::kOutside) return false;
    }
    // Lines past what is held are the tree reader's to write.
    if (lines_.overflowed()) return false;
    lines_.flush();
    return true;
}

bool OnePass::read_fields(FieldReader& reader) {
    while (true) {
        std::string_view leaf;
        XmlText value;
        if (scanner_.read_plain_leaf(leaf, value)) {
            if (value.size == 0) {
                reader.skip(leaf);  // no node in it
            } else {
                reader.take(leaf, value);
            }
            continue;
        }
        switch (scanner_.next()) {
            case XmlScanner::kStart: {
                const std::string_view name = scanner_.local_name();
                // An element inside a field is read by the tree reader.
                XmlText value;
                if (!scanner_.read_simple_content(value)) return false;
                if (value.size == 0) {
                    reader.skip(name);  // no node in it
                } else {
                    reader.take(name, value);
                }
                break;
            }
            case XmlScanner::kText:
                reader.skip("");
                break;
            case XmlScanner::kEnd:
                reader.finish();
                return true;
            default:
                return false;
        }
    }
}

bool OnePass::simple_number(unsigned int& out) {
    XmlText value;
    if (!scanner_.read_simple_content(value)) return false;
    value.copy_to(text_);
    out = XmlParseUtil::to_uint(text_.c_str());
    return true;
}

bool OnePass::skip_unknown() {
    lines_.put(Log::FINE, "Unknown node [%s]", scanner_.local_name());
    return scanner_.skip_element() == XmlScanner::kEnd;
}

// The children of "USER_INFO_LIST", as ResultInfo_UserList::load_children reads them.
bool read_users(OnePass& pass, ResultInfo_UserList& result) {
    std::vector<UserInfo>& list = result.get_list();
    return pass.read_children([&](std::string_view name) {
        if (same_name(name, "UserInfo")) {
            FieldReader reader(&pass.lines());
            RecordFields::bind(list.emplace_back(), reader);
            return pass.read_fields(reader);
        }
        if (same_name(name, "UserCount")) {
            unsigned int count = 0;
            if (!pass.simple_number(count)) return false;
            result.set_user_count(count);
            reserve_announced(list, count);
            return true;
        }
        return pass.skip_unknown();
    });
}

// The attributes "BoxKind" and "BoxNumber" of the "BoxBaseInfo" just
// started, into path; its content unread.
bool read_box_base(OnePass& pass, BoxPath& path) {
    XmlScanner& scanner = pass.scanner();
    XmlText kind_text, number_text;
    std::string kind, number;
    const bool has_kind = scanner.attribute("BoxKind", kind_text);
    const bool has_number = scanner.attribute("BoxNumber", number_text);
    if (has_kind) kind_text.copy_to(kind);
    if (has_number) number_text.copy_to(number);
    apply_box_base_attributes(path, has_kind ? kind.c_str() : nullptr,
                              has_number ? number.c_str() : nullptr, pass.lines());
    return scanner.skip_element() == XmlScanner::kEnd;
}

template <typename Record>
bool read_document(OnePass& pass, ResultInfo_DocList& result) {
    auto info = std::make_unique<Record>();
    FieldReader reader(&pass.lines());
    std::string color;
    RecordFields::bind(*info, reader, color);
    if (!pass.read_fields(reader)) return false;
    RecordFields::finish(*info, color);
    result.add_doc_info(std::move(info));
    return true;
}

// The children of "BOX_INFO_LIST", as ResultInfo_BoxList::load_children reads
// them: the children of an entry are read as the list's own, so an entry's
// end is no list's end.
bool read_boxes(OnePass& pass, ResultInfo_BoxList& result) {
    static constexpr const char* kWhere = "ResultInfo_BoxList::load_children()";
    XmlScanner& scanner = pass.scanner();
    std::vector<BoxListInfo>& list = result.get_list();
    // The entry an element fills: the last one begun.
    const auto entry = [&](const char* element) -> BoxListInfo* {
        if (!list.empty()) return &list.back();
        pass.lines().put(Log::WARN, "%s No entry for [%s]", kWhere, element);
        return nullptr;
    };
    return pass.read_children([&](std::string_view name) {
        unsigned int count = 0;
        if (same_name(name, "UserBoxCount")) {
            if (!pass.simple_number(count)) return false;
            result.set_user_box_count(count);
        } else if (same_name(name, "FaxRecvBoxCount")) {
            if (!pass.simple_number(count)) return false;
            result.set_fax_recv_box_count(count);
        } else if (same_name(name, "FaxSendBoxCount")) {
            if (!pass.simple_number(count)) return false;
            result.set_fax_send_box_count(count);
        } else if (same_name(name, "BoxListInfo")) {
            list.emplace_back();  // its children come next, as the list's own
        } else if (same_name(name, "BoxBaseInfo")) {
            BoxListInfo* box = entry("BoxBaseInfo");
            if (box == nullptr) return scanner.skip_element() == XmlScanner::kEnd;
            return read_box_base(pass, RecordFields::box_path(*box));
        } else if (same_name(name, "BoxDetails")) {
            BoxListInfo* box = entry("BoxDetails");
            if (box == nullptr) return scanner.skip_element() == XmlScanner::kEnd;
            FieldReader reader(&pass.lines());
            std::string security;
            RecordFields::bind(*box, reader, security);
            if (!pass.read_fields(reader)) return false;
            RecordFields::finish(*box, security);
        } else {
            return pass.skip_unknown();
        }
        return true;
    });
}

// The children of "DOC_INFO_LIST", as ResultInfo_DocList::load_children reads them.
bool read_documents(OnePass& pass, ResultInfo_DocList& result) {
    return pass.read_children([&](std::string_view name) {
        if (same_name(name, "UserDocInfo")) return read_document<UserDocInfo>(pass, result);
        if (same_name(name, "FaxDocInfo")) return read_document<FaxDocInfo>(pass, result);
        if (same_name(name, "BoxBaseInfo")) {
            return read_box_base(pass, ListAnswerReader::box_path(result));
        }
        if (same_name(name, "DocumentCount")) {
            unsigned int count = 0;
            if (!pass.simple_number(count)) return false;
            result.set_doc_num(count);
            reserve_announced(result.get_list(), count);
            return true;
        }
        return pass.skip_unknown();
    });
}

}  // namespace

bool ListAnswerReader::reads(SERVICE_ID service) {
    return service == SERVICE_ID_USER_GET_LIST || service == SERVICE_ID_DOC_GET_LIST ||
           service == SERVICE_ID_BOX_GET_LIST;
}

std::unique_ptr<ResultInfo> ListAnswerReader::read(const RequestInfo& request, const char* data,
                                                   std::size_t size) {
    if (!reads(request.get_service_id()) || data == nullptr || size == 0) return nullptr;
    OnePass pass(data, size);
    if (!pass.enter_body()) return nullptr;
    std::unique_ptr<ResultInfo> result(ResultInfo::create_result_info(request));
    bool read = false;
    switch (request.get_service_id()) {
        case SERVICE_ID_USER_GET_LIST: {
            auto& users = static_cast<ResultInfo_UserList&>(*result);
            read = pass.read_body("USER_INFO_LIST", [&] { return read_users(pass, users); });
            break;
        }
        case SERVICE_ID_DOC_GET_LIST: {
            auto& documents = static_cast<ResultInfo_DocList&>(*result);
            pass.lines().put(Log::FINE, "ResultInfo_DocList::loadXml()");
            read = pass.read_body("DOC_INFO_LIST", [&] { return read_documents(pass, documents); });
            break;
        }
        default: {
            auto& boxes = static_cast<ResultInfo_BoxList&>(*result);
            pass.lines().put(Log::FINE, "ResultInfo_BoxList::loadXml()");
            read = pass.read_body("BOX_INFO_LIST", [&] { return read_boxes(pass, boxes); });
            break;
        }
    }
    if (!read || !pass.finish()) return nullptr;
    return result;
}

}  // namespace tarnwick
