#include "platform/xml_scanner.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {

namespace {

// Byte classes: XML's white space, and the bytes of names as XmlDocument's parser takes them (ASCII
// letters, digits,
// "_:.-", and every byte of a multi-byte UTF-8 sequence).
enum : std::uint8_t { kSpace = 1, kNameStart = 2, kNameChar = 4 };

struct ByteClasses {
    std::uint8_t of[256] = {};
    constexpr ByteClasses() {
        for (int c : {' ', '\t', '\n', '\r'}) of[c] = kSpace;
        for (int c = 'a'; c <= 'z'; ++c) of[c] = kNameStart | kNameChar;
        for (int c = 'A'; c <= 'Z'; ++c) of[c] = kNameStart | kNameChar;
        for (int c = 0x80; c <= 0xFF; ++c) of[c] = kNameStart | kNameChar;
        for (int c = '0'; c <= '9'; ++c) of[c] = kNameChar;
        of[static_cast<int>('_')] = kNameStart | kNameChar;
        of[static_cast<int>(':')] = kNameStart | kNameChar;
        of[static_cast<int>('.')] = of[static_cast<int>('-')] = kNameChar;
    }
};
constexpr ByteClasses kClasses;

std::uint8_t class_of(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

// The bytes a text run needs a second look at.
struct TextStops {
    bool of[256] = {};
    constexpr TextStops() {
        of[static_cast<int>('<')] = of[static_cast<int>('&')] = of[static_cast<int>('\r')] = true;
        of[0] = true;
    }
};
constexpr TextStops kTextStops;

bool is_text_stop(char c) { return kTextStops.of[static_cast<unsigned char>(c)]; }

#if defined(__SSE2__)
// Sixteen bytes at a time, where sixteen are left: the short texts and names
// of a list answer mostly end within the first block.
__m128i load_block(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

__m128i is_byte(__m128i block, char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); }

// Bytes from low to high, as signed bytes compare.
__m128i in_range(__m128i block, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(high + 1))));
}

// The bits of the bytes a text run stops at.
unsigned text_stops(__m128i block) {
    const __m128i stops = _mm_or_si128(_mm_or_si128(is_byte(block, '<'), is_byte(block, '&')),
                                       _mm_or_si128(is_byte(block, '\r'), is_byte(block, '\0')));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}

// The bits of the bytes that are no name bytes (kNameChar).
unsigned name_ends(__m128i block) {
    const __m128i lower = _mm_or_si128(block, _mm_set1_epi8(0x20));
    const __m128i name = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(block, _mm_setzero_si128()), in_range(lower, 'a', 'z')),
        _mm_or_si128(_mm_or_si128(in_range(block, '0', ':'), in_range(block, '-', '.')),
                     is_byte(block, '_')));
    return static_cast<unsigned>(_mm_movemask_epi8(name)) ^ 0xFFFFu;
}
#endif

void skip_space(const char*& p, const char* end) {
    while (p != end && class_of(*p) == kSpace) ++p;
}

// The length of the predefined entity reference at p (a "&"), 0 for any
// other text.
std::size_t reference_length(const char* p, const char* end) {
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (left >= 4 && (p[1] == 'l' || p[1] == 'g') && p[2] == 't' && p[3] == ';') return 4;
    if (left >= 5 && std::memcmp(p + 1, "amp;", 4) == 0) return 5;
    if (left >= 6 && (std::memcmp(p + 1, "quot;", 5) == 0 || std::memcmp(p + 1, "apos;", 5) == 0)) {
        return 6;
    }
    return 0;
}

// The end of the name that starts at p, null when none does; colon tells
// whether it has one.
__attribute__((always_inline)) inline const char* read_name(const char* p, const char* end,
                                                            bool& colon) {
    if (p == end || (class_of(*p) & kNameStart) == 0) return nullptr;
    const char* const start = p++;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i block = load_block(p);
        const unsigned ends = name_ends(block);
        const unsigned colons = static_cast<unsigned>(_mm_movemask_epi8(is_byte(block, ':')));
        if (ends != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(ends));
            colon = colon || *start == ':' || (colons & ((1u << at) - 1)) != 0;
            return p + at;
        }
        colon = colon || colons != 0;
        p += 16;
    }
#endif
    while (p != end && (class_of(*p) & kNameChar) != 0) ++p;
    colon = colon || std::memchr(start, ':', static_cast<std::size_t>(p - start)) != nullptr;
    return p;
}

const char* read_name(const char* p, const char* end) {
    bool colon = false;
    return read_name(p, end, colon);
}

bool equals_ignoring_case(std::string_view text, const char* lower) {
    const std::size_t length = std::strlen(lower);
    if (text.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

void XmlText::copy_to(std::string& out) const {
    if (!escaped) {
        // Into a record's field, mostly empty and short: a string built in
        // place and moved in is inlined, where assign's general replace is
        // a library call.
        out.clear();
        out.append(data, size);
        return;
    }
    out.clear();
    const char* p = data;
    const char* const end = data + size;
    while (p != end) {
        const char* amp =
            static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
        if (amp == nullptr) {
            out.append(p, static_cast<std::size_t>(end - p));
            break;
        }
        out.append(p, static_cast<std::size_t>(amp - p));
        // The scanner let only the five references through.
        switch (amp[1]) {
            case 'l':
                out += '<';
                p = amp + 4;
                break;
            case 'g':
                out += '>';
                p = amp + 4;
                break;
            case 'q':
                out += '"';
                p = amp + 6;
                break;
            case 'a':
                if (amp[2] == 'm') {
                    out += '&';
                    p = amp + 5;
                } else {
                    out += '\'';
                    p = amp + 6;
                }
                break;
            default:
                out += '&';
                p = amp + 1;
                break;
        }
    }
}

XmlScanner::XmlScanner(const char* data, std::size_t size)
    : begin_(data), pos_(data), end_(data + size) {
    open_.reserve(16);
}

void XmlScanner::back_to(const Mark& mark) {
    pos_ = mark.pos;
    token_ = mark.token;
    closes_itself_ = mark.closes_itself;
    prefixed_ = mark.prefixed;
    name_ = mark.name;
    open_.resize(mark.depth);
}

std::string_view XmlScanner::local_name() const {
    if (token_ == kStart && !prefixed_) return name_;
    for (std::size_t i = 0; i < name_.size(); ++i) {
        if (name_[i] == ':') return name_.substr(i + 1);
    }
    return name_;
}

XmlScanner::Token XmlScanner::next() {
    if (!closes_itself_ && !open_.empty() && token_ != kOutside) return read_text(text_);
    if (token_ == kDone || token_ == kOutside) return token_;
    if (closes_itself_) {
        closes_itself_ = false;
        open_.pop_back();
        return token_ = kEnd;
    }
    if (!started_) {
        started_ = true;
        if (pos_ == nullptr || !read_prolog()) return outside();
        skip_space(pos_, end_);
        if (pos_ == end_ || *pos_ != '<') return outside();
        ++pos_;
        return read_start_tag();
    }
    return after_root();
}

bool XmlScanner::read_simple_content(XmlText& text) {
    text = XmlText{};
    if (token_ != kStart) return outside(), false;
    if (closes_itself_) return next() == kEnd;
    const Token content = read_text(text);
    if (content == kEnd) return true;
    if (content != kText) return outside(), false;
    // Right after the text, its element's end: "</".
    if (end_ - pos_ < 2 || pos_[1] != '/') return outside(), false;
    pos_ += 2;
    return read_end_tag() == kEnd;
}

bool XmlScanner::read_plain_leaf(std::string_view& local_name, XmlText& text) {
#if defined(__SSE2__)
    // "<" + name + ">" + text + "</" + name + ">", each piece found a block
    // of sixteen bytes at a time; anything else is left to next().
    if (token_ == kDone || token_ == kOutside || closes_itself_ || open_.empty() ||
        open_.size() >= MAX_DEPTH || end_ - pos_ < 18 || *pos_ != '<') {
        return false;
    }
    const char* const name = pos_ + 1;
    if ((class_of(*name) & kNameStart) == 0) return false;
    const __m128i name_block = load_block(name);
    const unsigned ends = name_ends(name_block);
    if (ends == 0) return false;  // a name of sixteen bytes or more
    const unsigned size = static_cast<unsigned>(__builtin_ctz(ends));
    if (name[size] != '>') return false;  // attributes, white space, "/>"
    const char* const start = name + size + 1;
    const char* p = start;
    unsigned stops = 0;
    while (end_ - p >= 16 && (stops = text_stops(load_block(p))) == 0) p += 16;
    if (stops == 0) return false;  // near the end: next() reads it
    p += __builtin_ctz(stops);
    // A reference, a carriage return or a NUL; text that starts with white
    // space may be white space alone.
    if (*p != '<' || (p != start && class_of(*start) == kSpace)) return false;
    if (static_cast<std::size_t>(end_ - p) < size + 3u || p[1] != '/' ||
        !same_bytes(p + 2, name, size) || p[2 + size] != '>') {
        return false;
    }
    const unsigned colons =
        static_cast<unsigned>(_mm_movemask_epi8(is_byte(name_block, ':'))) & ((1u << size) - 1);
    const std::size_t local = colons == 0 ? 0 : static_cast<std::size_t>(__builtin_ctz(colons)) + 1;
    local_name = std::string_view(name + local, size - local);
    text = XmlText{start, static_cast<std::size_t>(p - start), false};
    name_ = std::string_view(name, size);
    token_ = kEnd;
    pos_ = p + 3 + size;
    return true;
#else
    (void)local_name;
    (void)text;
    return false;
#endif
}

XmlScanner::Token XmlScanner::skip_element() {
    const std::size_t depth = open_.size();
    while (true) {
        const Token token = next();
        if (token == kDone || token == kOutside) return outside();
        if (token == kEnd && open_.size() < depth) return kEnd;
    }
}

bool XmlScanner::read_prolog() {
    if (end_ - pos_ >= 3 && std::memcmp(pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
    const std::size_t left = static_cast<std::size_t>(end_ - pos_);
    if (left < 6 || std::memcmp(pos_, "<?xml", 5) != 0 || class_of(pos_[5]) != kSpace) return true;
    const std::string_view declaration(pos_, left);
    const std::size_t close = declaration.find("?>");
    if (close == std::string_view::npos) return false;
    const std::string_view inside = declaration.substr(0, close);
    if (inside.find('\0') != std::string_view::npos) return false;
    // A declared encoding other than UTF-8 makes the parser convert the text.
    const std::size_t encoding = inside.find("encoding");
    if (encoding != std::string_view::npos) {
        const char* p = inside.data() + encoding + 8;
        const char* const end = inside.data() + inside.size();
        skip_space(p, end);
        if (p == end || *p != '=') return false;
        ++p;
        skip_space(p, end);
        if (p == end || (*p != '"' && *p != '\'')) return false;
        const char quote = *p++;
        const char* value_end =
            static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(end - p)));
        if (value_end == nullptr) return false;
        if (!equals_ignoring_case(std::string_view(p, static_cast<std::size_t>(value_end - p)),
                                  "utf-8")) {
            return false;
        }
    }
    pos_ += close + 2;
    return true;
}

XmlScanner::Token XmlScanner::read_text(XmlText& text) {
    const char* p = pos_;
    if (p != end_ && *p == '<') {  // a tag right after a tag
        pos_ = p + 1;
        return read_tag();
    }
    bool carriage_return = false;
    while (p != end_ && class_of(*p) == kSpace) carriage_return |= *p++ == '\r';
    if (p == end_) return outside();  // elements left open
    if (*p == '<') {
        // White space alone is no text.
        pos_ = p + 1;
        return read_tag();
    }
    // The parser would turn a carriage return into a line feed.
    if (carriage_return) return outside();
    bool escaped = false;
    while (true) {
#if defined(__SSE2__)
        while (end_ - p >= 16) {
            const unsigned stops = text_stops(load_block(p));
            if (stops != 0) {
                p += __builtin_ctz(stops);
                break;
            }
            p += 16;
        }
#endif
        while (p != end_ && !is_text_stop(*p)) ++p;
        if (p == end_) return outside();
        if (*p == '<') break;
        // A carriage return, or a NUL, which ends the parser's text.
        if (*p != '&') return outside();
        const std::size_t length = reference_length(p, end_);
        if (length == 0) return outside();
        escaped = true;
        p += length;
    }
    text.data = pos_;
    text.size = static_cast<std::size_t>(p - pos_);
    text.escaped = escaped;
    pos_ = p;
    return token_ = kText;
}

XmlScanner::Token XmlScanner::read_tag() {
    if (pos_ == end_) return outside();
    if (*pos_ == '/') {
        ++pos_;
        return read_end_tag();
    }
    return read_start_tag();
}

XmlScanner::Token XmlScanner::read_start_tag() {
    bool colon = false;
    const char* p = read_name(pos_, end_, colon);
    if (p == nullptr) return outside();  // "<!", "<?" or a stray "<"
    const char* const name = pos_;
    const std::size_t name_size = static_cast<std::size_t>(p - pos_);
    attributes_ = p;
    // Most tags of a list have no attribute: "<Name>".
    if (p != end_ && *p == '>') {
        attributes_end_ = p++;
    } else {
        p = read_attributes(p);
        if (p == nullptr) return outside();
    }
    if (open_.size() >= MAX_DEPTH) return outside();
    // Built in place from registers: a copy would load the two words just
    // stored as one wide word, which stalls.
    open_.emplace_back(name, name_size);
    name_ = std::string_view(name, name_size);
    prefixed_ = colon;
    pos_ = p;
    return token_ = kStart;
}

const char* XmlScanner::read_attributes(const char* p) {
    while (true) {
        const char* before_space = p;
        skip_space(p, end_);
        if (p == end_) return nullptr;
        if (*p == '>') {
            attributes_end_ = p;
            return p + 1;
        }
        if (*p == '/') {
            if (end_ - p < 2 || p[1] != '>') return nullptr;
            attributes_end_ = p;
            closes_itself_ = true;
            return p + 2;
        }
        // An attribute, after white space.
        if (p == before_space) return nullptr;
        const char* const name = p;
        p = read_name(p, end_);
        if (p == nullptr) return nullptr;
        // A reference to an element elsewhere, which the tree resolves.
        if (p - name == 4 && std::memcmp(name, "href", 4) == 0) return nullptr;
        skip_space(p, end_);
        if (p == end_ || *p != '=') return nullptr;
        ++p;
        skip_space(p, end_);
        if (!read_attribute_value(p, nullptr)) return nullptr;
    }
}

XmlScanner::Token XmlScanner::read_end_tag() {
    if (open_.empty()) return outside();
    const std::string_view open = open_.back();
    if (static_cast<std::size_t>(end_ - pos_) < open.size() ||
        !same_bytes(pos_, open.data(), open.size())) {
        return outside();
    }
    const char* p = pos_ + open.size();
    skip_space(p, end_);
    if (p == end_ || *p != '>') return outside();  // a longer name, or anything else
    pos_ = p + 1;
    name_ = open;
    open_.pop_back();
    return token_ = kEnd;
}

bool XmlScanner::read_attribute_value(const char*& p, XmlText* value) const {
    if (p == end_ || (*p != '"' && *p != '\'')) return false;
    const char quote = *p++;
    const char* const start = p;
    bool escaped = false;
    while (true) {
        if (p == end_) return false;
        const char c = *p;
        if (c == quote) break;
        if (c == '&') {
            const std::size_t length = reference_length(p, end_);
            if (length == 0) return false;
            escaped = true;
            p += length;
            continue;
        }
        // The parser turns white space inside a value into spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == '<') return false;
        ++p;
    }
    if (value != nullptr) *value = XmlText{start, static_cast<std::size_t>(p - start), escaped};
    ++p;
    return true;
}

bool XmlScanner::attribute(std::string_view name, XmlText& value) const {
    if (token_ != kStart) return false;
    const char* p = attributes_;
    while (true) {
        skip_space(p, attributes_end_);
        if (p == attributes_end_) return false;
        const char* const name_start = p;
        p = read_name(p, attributes_end_);
        const std::string_view found(name_start, static_cast<std::size_t>(p - name_start));
        skip_space(p, attributes_end_);
        ++p;  // "="
        skip_space(p, attributes_end_);
        XmlText text;
        read_attribute_value(p, &text);  // checked when the tag was read
        if (found == name) {
            value = text;
            return true;
        }
    }
}

XmlScanner::Token XmlScanner::after_root() {
    skip_space(pos_, end_);
    return pos_ == end_ ? token_ = kDone : outside();
}

}  // namespace tarnwick
