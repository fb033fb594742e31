#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/xml_scanner.h"
#include "record/reader_lines.h"
#include "tarnwick/xml_node.h"

namespace tarnwick {

// Reads a record's fields straight from its element's children into the
// record, by the rules of XmlParseUtil::parse_xml followed by one find_tag
// per field, without the string map in between:
// - a child is taken by its local name, compared exactly, when it holds
//   exactly one node; a later child of the same name replaces an earlier one;
// - any other child is logged at FINE as "Skip Tag [%s]";
// - a field no child gave is logged at ERR as "Not found tag[%s]", in the
//   order the fields were named; a text field is then emptied, a number
//   field keeps its value.
// Texts are copied once, from the parsed document into the field.
//
// A reader that goes through the answer's text in one pass (XmlScanner)
// hands the children one by one to take and skip, then calls finish.
class FieldReader {
  public:
    static constexpr std::size_t MAX_FIELDS = 12;

    // Nothing to clear: only the fields named are used. Lines go to lines,
    // or straight to the log.
    explicit FieldReader(ReaderLines* lines = nullptr) : lines_(lines) {}

    // The tags are the records' own literals; their length is known here.
    template <std::size_t N>
    FieldReader& text(const char (&tag)[N], std::string& out) {
        return add(tag, N - 1, &out, nullptr);
    }
    // Read as find_tag reads a number (XmlParseUtil::to_uint).
    template <std::size_t N>
    FieldReader& number(const char (&tag)[N], unsigned int& out) {
        return add(tag, N - 1, nullptr, &out);
    }

    // Throws ComError(kInvalidPointer) on a missing node, as parse_xml does.
    void read(const XmlNode& node);

    // A child of this local name that holds exactly one text.
    void take(std::string_view local_name, const XmlText& value);
    // A child that holds no node, or a text child (local name "").
    void skip(std::string_view local_name) { put(Log::FINE, "Skip Tag [%s]", local_name); }
    // After the last child: the fields no child gave.
    void finish();

  private:
    struct Field {
        const char* tag;
        std::size_t length;
        std::string* text;
        unsigned int* number;
        bool found;
    };
    FieldReader& add(const char* tag, std::size_t length, std::string* text, unsigned int* number) {
        // The fields are named by the library's own records, never by the device.
        if (count_ < MAX_FIELDS) fields_[count_++] = Field{tag, length, text, number, false};
        return *this;
    }

    template <typename Text>
    void put(Log::LOG_LEVEL level, const char* format, Text arg) {
        if (lines_ != nullptr) {
            lines_->put(level, format, arg);
        } else {
            ReaderLines().put(level, format, arg);
        }
    }

    Field fields_[MAX_FIELDS];
    std::size_t count_ = 0;
    // The field after the last one found: devices send the fields in the
    // records' order, so it is tried first.
    std::size_t expected_ = 0;
    ReaderLines* lines_;
    char number_[32];  // a number field's text
};

}  // namespace tarnwick
