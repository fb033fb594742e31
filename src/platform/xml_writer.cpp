/*
 * Builds XML by appending to one string, so calls must come in document order. open() writes a
 * start tag without its closing bracket, which lets attributes follow; the next child or text
 * closes it, while ending the element at once gives "/>". open_ is a stack of where each open name
 * stands in the output, and end tags are copied from there. Element text and caller-supplied
 * attribute values pass through append_escaped, which also checks their UTF-8.
 */
#include "platform/xml_writer.h"

#include <cstddef>

namespace tarnwick {

namespace {

const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// Bytes copied as they are: printable ASCII but the four that are escaped.
struct PlainBytes {
    // Indexed by the byte as unsigned. Bytes from 0x80 up stay false and so reach the UTF-8 check.
    bool plain[256] = {};
    constexpr PlainBytes() {
        // Tab, line feed and carriage return stay false as well and are dealt with in the switch
        // of append_escaped. 0x7F counts as plain, since XML 1.0 allows it.
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != '"';
    }
};
constexpr PlainBytes kPlain;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes
// there are not one. `allowed` tells whether XML 1.0 can carry its character.
std::size_t utf8_sequence(bool& allowed, std::string_view text, std::size_t i) {
    // Reads past the end give 0, which is no continuation byte, so a sequence cut off by the end
    // of the text counts as malformed.
    const auto at = [&](std::size_t k) -> unsigned char {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    const unsigned char c = at(0);
    allowed = true;
    if (c < 0x80) {
        allowed = c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only encode ASCII in two bytes, an overlong
    // form.
    if (c >= 0xC2 && c <= 0xDF) {
        return is_continuation(at(1)) ? 2 : 0;
    }
    // The two failures differ for the caller: EF BF BE is well-formed but not allowed, so it
    // returns 3 and becomes one U+FFFD, while the surrogate ED A0 80 returns 0 and each of its
    // three bytes is replaced.
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char c1 = at(1);
        if (!is_continuation(c1) || !is_continuation(at(2))) {
            return 0;
        }
        if (c == 0xE0 && c1 < 0xA0) {
            return 0;  // overlong
        }
        if (c == 0xED && c1 >= 0xA0) {
            return 0;  // surrogate code point
        }
        // U+FFFE and U+FFFF are well-formed but no XML characters.
        allowed = !(c == 0xEF && c1 == 0xBF && (at(2) == 0xBE || at(2) == 0xBF));
        return 3;
    }
    // Lead bytes above 0xF4 would encode values beyond U+10FFFF and fall through to 0.
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char c1 = at(1);
        if (!is_continuation(c1) || !is_continuation(at(2)) || !is_continuation(at(3))) {
            return 0;
        }
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) {
            return 0;  // overlong, or beyond U+10FFFF
        }
        return 4;
    }
    return 0;
}

}  // namespace

std::string XmlWriter::escape(const std::string& text) {
    std::string out;
    append_escaped(out, text);
    return out;
}

// Copies unchanged bytes in runs and breaks a run only where something is replaced. For a<b, the
// "<" at index 1 flushes "a", "&lt;" is added, plain becomes 2, and the last flush adds "b".
void XmlWriter::append_escaped(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    std::size_t plain = 0;  // start of the run of bytes copied unchanged
    std::size_t i = 0;
    const auto flush = [&] { out.append(text, plain, i - plain); };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (kPlain.plain[c]) {
            ++i;
            continue;
        }
        bool allowed = false;
        const std::size_t length = utf8_sequence(allowed, text, i);
        // A valid multi-byte character stays part of the current run; nothing is copied yet.
        if (length > 1 && allowed) {
            i += length;
            continue;
        }
        flush();
        // Malformed bytes and disallowed characters of any length are mapped to 0, which has no
        // case of its own and so reaches the replacement.
        switch (length == 1 && allowed ? c : 0) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += '\t';
                break;
            case '\n':
                out += '\n';
                break;
            default:
                out += REPLACEMENT;
                break;
        }
        // A byte that starts no well-formed sequence is replaced alone, so the
        // next well-formed character survives.
        i += length == 0 ? 1 : length;
        plain = i;
    }
    flush();
}

XmlWriter::XmlWriter() {
    out_.reserve(1024);
    open_.reserve(8);
}

void XmlWriter::start_envelope(std::string_view encoding_style) {
    // The constant attributes of every envelope, written once: nothing in
    // them to escape.
    static const std::string kNamespace =
        std::string(" xmlns:") + ENVELOPE_PREFIX + "=\"" + ENVELOPE_NAMESPACE + '"';
    // Initialised once, even when several threads make the first call, and shared by all writers
    // after that.
    static const std::string kEncoding =
        std::string(" ") + ENVELOPE_PREFIX + ":encodingStyle=\"" + ENCODING_NAMESPACE + '"';
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    open(ENVELOPE_PREFIX, "Envelope");
    out_ += kNamespace;
    // Compares the characters, not the pointers. Any other style comes from the caller and goes
    // through attribute(), which escapes it.
    if (encoding_style == ENCODING_NAMESPACE) {
        out_ += kEncoding;
    } else if (!encoding_style.empty()) {
        attribute(ENVELOPE_PREFIX, "encodingStyle", encoding_style);
    }
}

void XmlWriter::start_body(std::string_view encoding_style) {
    open(ENVELOPE_PREFIX, "Body");
    if (!encoding_style.empty()) {
        attribute(ENVELOPE_PREFIX, "encodingStyle", encoding_style);
    }
}

void XmlWriter::start_element(const std::string& name, const std::string& prefix,
                              const std::string& namespace_uri) {
    open(prefix, name);
    if (!namespace_uri.empty()) {
        // Here "xmlns" takes the place of the prefix and the element's prefix that of the name;
        // attribute() drops the colon when the latter is empty, which gives the default namespace
        // form.
        attribute("xmlns", prefix, namespace_uri);
    }
}

void XmlWriter::write_string(const std::string& text) {
    // Returning before the start tag is closed lets an element with empty text still end as "/>".
    if (text.empty()) {
        return;
    }
    close_start_tag();
    append_escaped(out_, text);
}

void XmlWriter::end_element() {
    if (open_.empty()) {
        return;
    }
    // The flag can only belong to the innermost element, as opening a child closes its parent's
    // tag. It is cleared here so that the parent then gets a full end tag.
    if (start_tag_open_) {
        out_ += "/>";
        start_tag_open_ = false;
    } else {
        // An offset stays valid when out_ reallocates, where a pointer or view would not.
        const auto [offset, length] = open_.back();
        out_ += "</";
        // Reserved first: the name is copied from the text itself.
        out_.reserve(out_.size() + length + 1);
        out_.append(out_, offset, length);
        out_ += '>';
    }
    open_.pop_back();
}

// Closes whatever is innermost, so elements opened inside the body must have been ended before.
void XmlWriter::end_body() { end_element(); }

void XmlWriter::end_envelope() { end_element(); }

void XmlWriter::open(std::string_view prefix, std::string_view name) {
    close_start_tag();
    out_ += '<';
    // Taken after the "<", so the stored span is the qualified name alone: 13 characters for
    // SOAP-ENV:Body.
    const std::size_t offset = out_.size();
    if (!prefix.empty()) {
        out_ += prefix;
        out_ += ':';
    }
    out_ += name;
    open_.emplace_back(offset, out_.size() - offset);
    start_tag_open_ = true;
}

// Must run while the start tag is still open, before any text or child is written.
void XmlWriter::attribute(std::string_view prefix, std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += prefix;
    if (!name.empty()) {
        out_ += ':';
        out_ += name;
    }
    out_ += "=\"";
    append_escaped(out_, value);
    out_ += '"';
}

void XmlWriter::close_start_tag() {
    if (start_tag_open_) {
        out_ += '>';
        start_tag_open_ = false;
    }
}

}  // namespace tarnwick
