#include "result/list_answer_reader.h"

#include <string>
#include <string_view>

#include "platform/xml_scanner.h"
#include "record/box_base_attributes.h"
#include "record/field_reader.h"
#include "record/reader_lines.h"
#include "record/record_fields.h"
#include "result/list_access.h"
#include "result/operations.h"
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
    // In the Body, up to the kStart of the first element named root_name in
    // document order, as the result's read_root finds it. A Body with a
    // Fault child is the tree reader's.
    bool find_list(std::string_view root_name);
    // After the list's end: the rest of the Body and of the document; then
    // the held lines are written, unless there were more than are held.
    bool finish();

    enum Step { kChild, kListEnd, kLeave };
    // One child of the list whose kStart came last (list_depth deep): an
    // element child read whole by read_child(local name), or an "Unknown
    // node []" line for a text; or the list's end. An element a child
    // reader leaves open (a box list's entry) has its children read as the
    // list's own.
    template <typename ReadChild>
    Step step_child(std::size_t list_depth, ReadChild&& read_child);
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
    std::size_t body_depth_ = 0;
};

bool OnePass::enter_body() {
    if (scanner_.next() != XmlScanner::kStart || !same_name(scanner_.local_name(), "Envelope"))
        return false;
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

bool OnePass::find_list(std::string_view root_name) {
    body_depth_ = scanner_.depth();
    while (true) {
        switch (scanner_.next()) {
            case XmlScanner::kStart:
                if (scanner_.depth() == body_depth_ + 1 &&
                    same_name(scanner_.local_name(), "Fault")) {
                    return false;
                }
                if (same_name(scanner_.local_name(), root_name)) return true;
                break;
            case XmlScanner::kEnd:
                if (scanner_.depth() < body_depth_) return false;  // no list in the Body
                break;
            case XmlScanner::kText:
                break;
            default:
                return false;
        }
    }
}

template <typename ReadChild>
OnePass::Step OnePass::step_child(std::size_t list_depth, ReadChild&& read_child) {
    while (true) {
        switch (scanner_.next()) {
            case XmlScanner::kStart:
                return read_child(scanner_.local_name()) ? kChild : kLeave;
            case XmlScanner::kText:
                lines_.put(Log::FINE, "Unknown node [%s]", "");
                return kChild;
            case XmlScanner::kEnd:
                if (scanner_.depth() < list_depth) return kListEnd;
                break;  // the end of an element left open
            default:
                return kLeave;
        }
    }
}

bool OnePass::finish() {
    // The rest of the Body: a Fault child still makes the answer a fault.
    while (scanner_.depth() >= body_depth_) {
        switch (scanner_.next()) {
            case XmlScanner::kStart:
                if (scanner_.depth() == body_depth_ + 1 &&
                    same_name(scanner_.local_name(), "Fault")) {
                    return false;
                }
                break;
            case XmlScanner::kEnd:
            case XmlScanner::kText:
                break;
            default:
                return false;
        }
    }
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

// A child of "USER_INFO_LIST", as ResultInfo_UserList::load_children reads it.
bool read_user_child(OnePass& pass, ResultInfo_UserList& result, std::string_view name) {
    std::vector<UserInfo>& list = result.get_list();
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
}

// The attributes "BoxKind" and "BoxNumber" of the "BoxBaseInfo" just
// started, into path once the element has ended; its content unread.
bool read_box_base(OnePass& pass, BoxPath& path) {
    XmlScanner& scanner = pass.scanner();
    XmlText kind_text, number_text;
    std::string kind, number;
    const bool has_kind = scanner.attribute("BoxKind", kind_text);
    const bool has_number = scanner.attribute("BoxNumber", number_text);
    if (has_kind) kind_text.copy_to(kind);
    if (has_number) number_text.copy_to(number);
    // A reading that goes back finds the path as it was.
    if (scanner.skip_element() != XmlScanner::kEnd) return false;
    apply_box_base_attributes(path, has_kind ? kind.c_str() : nullptr,
                              has_number ? number.c_str() : nullptr, pass.lines());
    return true;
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

// A child of "DOC_INFO_LIST", as ResultInfo_DocList::load_children reads it.
bool read_document_child(OnePass& pass, ResultInfo_DocList& result, std::string_view name) {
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
}

// The entry a box list's element fills: the last one begun.
BoxListInfo* last_box(OnePass& pass, std::vector<BoxListInfo>& list, const char* element) {
    if (!list.empty()) return &list.back();
    pass.lines().put(Log::WARN, "%s No entry for [%s]", "ResultInfo_BoxList::load_children()",
                     element);
    return nullptr;
}

// A child of "BOX_INFO_LIST", as ResultInfo_BoxList::load_children reads it:
// an entry is left open, and its children are read as the list's own.
bool read_box_child(OnePass& pass, ResultInfo_BoxList& result, std::string_view name) {
    XmlScanner& scanner = pass.scanner();
    std::vector<BoxListInfo>& list = result.get_list();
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
        BoxListInfo* box = last_box(pass, list, "BoxBaseInfo");
        if (box == nullptr) return scanner.skip_element() == XmlScanner::kEnd;
        return read_box_base(pass, RecordFields::box_path(*box));
    } else if (same_name(name, "BoxDetails")) {
        BoxListInfo* box = last_box(pass, list, "BoxDetails");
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
}

}  // namespace

namespace {

// What a reading knows of the list it reads.
struct ListShape {
    const char* root;
    const char* first_line;  // the tree reader's first line, or null
    // Going back is only for the lists whose children add records and
    // change nothing read before (users, documents).
    bool can_go_back;
    OnePass::Step (*step)(OnePass& pass, ResultInfo& result, std::size_t list_depth);
    std::size_t (*records)(ResultInfo& result);                   // when it can go back
    void (*keep_records)(ResultInfo& result, std::size_t count);  // when it can go back
};

template <typename Result, bool (*read_child)(OnePass&, Result&, std::string_view)>
OnePass::Step step_list(OnePass& pass, ResultInfo& result, std::size_t list_depth) {
    auto& list = static_cast<Result&>(result);
    return pass.step_child(list_depth,
                           [&](std::string_view name) { return read_child(pass, list, name); });
}

template <typename Result>
std::size_t records(ResultInfo& result) {
    return static_cast<Result&>(result).get_list().size();
}

template <typename Result>
void keep_records(ResultInfo& result, std::size_t count) {
    static_cast<Result&>(result).get_list().resize(count);
}

const ListShape* shape_of(SERVICE_ID service) {
    static const ListShape users{"USER_INFO_LIST",
                                 nullptr,
                                 true,
                                 step_list<ResultInfo_UserList, read_user_child>,
                                 records<ResultInfo_UserList>,
                                 keep_records<ResultInfo_UserList>};
    static const ListShape documents{"DOC_INFO_LIST",
                                     "ResultInfo_DocList::loadXml()",
                                     true,
                                     step_list<ResultInfo_DocList, read_document_child>,
                                     records<ResultInfo_DocList>,
                                     keep_records<ResultInfo_DocList>};
    static const ListShape boxes{"BOX_INFO_LIST", "ResultInfo_BoxList::loadXml()",
                                 false,           step_list<ResultInfo_BoxList, read_box_child>,
                                 nullptr,         nullptr};
    switch (operations::row(service).one_pass) {
        case OnePassList::USERS:
            return &users;
        case OnePassList::DOCUMENTS:
            return &documents;
        case OnePassList::BOXES:
            return &boxes;
        case OnePassList::NONE:
            break;
    }
    return nullptr;
}

}  // namespace

// One reading of one list answer, in steps: the envelope up to the list,
// the list's children one at a time, the rest. Read at once, or as the
// answer arrives (ListAnswerFeed), going back to the last child read whole
// when the bytes so far end inside one.
class ListAnswerReader::Reading {
  public:
    // For a service the list reader reads (ListAnswerReader::reads).
    Reading(const RequestInfo& request, const char* data, std::size_t size)
        : shape_(*shape_of(request.get_service_id())),
          pass_(data, size),
          result_(ResultInfo::create_result_info(request)) {
        if (shape_.first_line != nullptr) pass_.lines().put(Log::FINE, shape_.first_line);
    }

    // Up to the list's start.
    bool start() {
        if (!pass_.enter_body() || !pass_.find_list(shape_.root)) return false;
        list_depth_ = pass_.scanner().depth();
        return true;
    }
    OnePass::Step step() { return shape_.step(pass_, *result_, list_depth_); }
    // The remaining children (none when the list has ended), the rest of
    // the document, and the result.
    std::unique_ptr<ResultInfo> end(bool list_ended = false) {
        OnePass::Step step = list_ended ? OnePass::kListEnd : OnePass::kChild;
        while (step == OnePass::kChild) step = this->step();
        if (step != OnePass::kListEnd || !pass_.finish()) return nullptr;
        return std::move(result_);
    }

    static bool can_go_back(SERVICE_ID service) {
        const ListShape* shape = shape_of(service);
        return shape != nullptr && shape->can_go_back;
    }
    void mark() {
        scanner_mark_ = pass_.scanner().mark();
        lines_mark_ = pass_.lines().mark();
        records_ = shape_.records(*result_);
    }
    void back_to_mark() {
        pass_.scanner().back_to(scanner_mark_);
        pass_.lines().back_to(lines_mark_);
        shape_.keep_records(*result_, records_);
    }
    XmlScanner& scanner() { return pass_.scanner(); }
    const char* mark_pos() const { return scanner_mark_.pos; }

  private:
    const ListShape& shape_;
    OnePass pass_;
    std::unique_ptr<ResultInfo> result_;
    std::size_t list_depth_ = 0;
    XmlScanner::Mark scanner_mark_{};
    ReaderLines::Mark lines_mark_{};
    std::size_t records_ = 0;
};

bool ListAnswerReader::reads(SERVICE_ID service) { return shape_of(service) != nullptr; }

std::unique_ptr<ResultInfo> ListAnswerReader::read(const RequestInfo& request, const char* data,
                                                   std::size_t size) {
    if (!reads(request.get_service_id()) || data == nullptr || size == 0) return nullptr;
    Reading reading(request, data, size);
    if (!reading.start()) return nullptr;
    return reading.end();
}

ListAnswerFeed::ListAnswerFeed(const RequestInfo& request, std::size_t first_bytes)
    : request_(request), first_bytes_(first_bytes) {}

ListAnswerFeed::~ListAnswerFeed() = default;

void ListAnswerFeed::grown(const char* data, std::size_t size) {
    // Short answers are read at once, at the end.
    if (size < first_bytes_ || !Reading::can_go_back(request_.get_service_id())) return;
    if (data != data_ || size < size_) {
        // The buffer moved or began again: so does the reading.
        reading_.reset();
        started_ = list_ended_ = false;
        next_try_ = 0;
    }
    data_ = data;
    size_ = size;
    // After a try that ran out of bytes, the next waits until the bytes past
    // where it began have doubled: a device that sends a byte at a time
    // costs each byte once or twice, not once per byte that follows it.
    if (list_ended_ || size < next_try_) return;
    if (!reading_) reading_ = std::make_unique<Reading>(request_, data, size);
    Reading& reading = *reading_;
    reading.scanner().extend(size);
    if (!started_) {
        // Begun again with more bytes each time, until the list has begun.
        if (!reading.start()) {
            reading_.reset();
            next_try_ = 2 * size;
            return;
        }
        started_ = true;
    }
    while (true) {
        reading.mark();
        const OnePass::Step step = reading.step();
        if (step == OnePass::kListEnd) {
            list_ended_ = true;
            return;
        }
        if (step == OnePass::kLeave) {
            // The bytes so far end inside this child (or it is not the
            // reader's: the end will tell).
            reading.back_to_mark();
            next_try_ = size + static_cast<std::size_t>(data + size - reading.mark_pos());
            return;
        }
    }
}

std::unique_ptr<ResultInfo> ListAnswerFeed::finish(const char* data, std::size_t size) {
    grown(data, size);
    if (!reading_ || !started_ || data != data_ || size != size_) {
        return ListAnswerReader::read(request_, data, size);
    }
    std::unique_ptr<Reading> reading = std::move(reading_);
    reading->scanner().extend(size);
    return reading->end(list_ended_);
}

}  // namespace tarnwick
