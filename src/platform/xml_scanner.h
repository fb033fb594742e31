#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Whether the two spans of size bytes are the same bytes: the short names of
// a document, compared inline, a word at a time, the last word overlapping.
inline bool same_bytes(const char* a, const char* b, std::size_t size) {
    const auto word = [](const char* p) {
        std::uint64_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    };
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            if (word(a + i) != word(b + i)) return false;
        }
        return word(a + size - 8) == word(b + size - 8);
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}
inline bool same_name(std::string_view name, std::string_view other) {
    return name.size() == other.size() && same_bytes(name.data(), other.data(), name.size());
}

// A span of text as the document writes it, entity references included.
struct XmlText {
    const char* data = nullptr;
    std::size_t size = 0;
    bool escaped = false;  // holds a reference to one of the five predefined entities

    // The text as XmlDocument gives it: the references replaced.
    void copy_to(std::string& out) const;
};

// Reads a document held in memory one token at a time, for readers that fill
// records as they go instead of building a tree. It takes the plain XML that
// devices send: elements, attributes, text with the five predefined entity
// references, an optional UTF-8 byte order mark and XML declaration. For
// anything else (comments, CDATA, processing instructions, doctypes,
// character references, carriage returns, white space inside attribute
// values, an "href" attribute (a reference, which XmlDocument's readers
// resolve), a NUL, any fault) it answers kOutside, and the caller hands the
// document to XmlDocument, which then decides. Within what it takes, its
// tokens are what XmlDocument's tree holds: text of white space only is
// dropped, other text is given whole, and an end tag must match its start.
class XmlScanner {
  public:
    enum Token { kStart, kEnd, kText, kDone, kOutside };

    // Nesting past this is left to XmlDocument, which walks without recursion.
    static constexpr std::size_t MAX_DEPTH = 256;

    XmlScanner(const char* data, std::size_t size);

    // For a document read while it arrives: the same bytes at the same
    // place, with more after them. The end of the bytes so far reads as
    // kOutside, so a reader keeps a mark at a place it may return to.
    void extend(std::size_t size) { end_ = begin_ + size; }
    struct Mark {
        const char* pos;
        Token token;
        bool closes_itself;
        bool prefixed;
        std::string_view name;
        std::size_t depth;
    };
    // Between two tokens: where the scanner is, to come back to (the open
    // elements at the mark are never closed before it comes back).
    Mark mark() const { return Mark{pos_, token_, closes_itself_, prefixed_, name_, open_.size()}; }
    void back_to(const Mark& mark);

    // The next token; after kDone or kOutside, the same again.
    Token next();
    // After a kStart: reads the element's content, when it is one text or
    // none, and its end; text is then that text, or empty (size 0) for an
    // element that holds no node. False (and kOutside from then on) for any
    // other content.
    bool read_simple_content(XmlText& text);
    // The element that starts right here, when it is a plain leaf:
    // "<Name>text</Name>" or "<Name></Name>", with no attribute, no white
    // space in its tags, no reference in its text and a short name. Read
    // whole, as next() would read its start, its text and its end (text is
    // empty for no text); false, with nothing read, for anything else. The
    // fields of a list's records mostly are such leaves.
    bool read_plain_leaf(std::string_view& local_name, XmlText& text);
    // Reads past the content and end of the element whose kStart came last:
    // kEnd, or kOutside.
    Token skip_element();

    // Of the last kStart or kEnd: the name as written, and what follows its
    // first colon.
    std::string_view name() const { return name_; }
    std::string_view local_name() const;
    // The number of open elements, the last kStart's own included.
    std::size_t depth() const { return open_.size(); }
    // Of the last kStart: its first attribute of exactly this name.
    bool attribute(std::string_view name, XmlText& value) const;
    // Of the last kText.
    const XmlText& text() const { return text_; }

  private:
    Token outside() { return token_ = kOutside; }
    bool read_prolog();
    Token read_text(XmlText& text);
    Token read_tag();
    Token read_start_tag();
    Token read_end_tag();
    // The attributes of a start tag and its end, from p: past the tag, or
    // null.
    const char* read_attributes(const char* p);
    bool read_attribute_value(const char*& p, XmlText* value) const;
    Token after_root();

    const char* const begin_;
    const char* pos_;
    const char* end_;
    Token token_ = kStart;
    bool started_ = false;
    bool closes_itself_ = false;  // the last start tag ended in "/>"
    bool prefixed_ = false;       // the last start tag's name has a colon
    std::string_view name_;
    const char* attributes_ = nullptr;  // the last start tag's attributes, as written
    const char* attributes_end_ = nullptr;
    XmlText text_;
    std::vector<std::string_view> open_;
};

}  // namespace tarnwick
