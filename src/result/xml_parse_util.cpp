/*
 * Supplies the reading of text and numbers from XML elements. parse_xml flattens the children of
 * an element into a StringMap, a small list of keys and values searched from front to back, and
 * find_tag fetches values from it. The simple-type getters read a single element directly. Numbers
 * go through read_decimal, which works in 64 bits and saturates, so that to_int and to_uint can
 * clamp to their own ranges.
 */
#include "tarnwick/xml_parse_util.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/com_error.h"
#include "tarnwick/log.h"

namespace tarnwick {

namespace {

constexpr std::int64_t kUint32Max = 0xFFFFFFFFll;

// Reads sign and digits, saturating just past the unsigned 32-bit range.
std::int64_t read_decimal(const char* text) {
    // Null reads as 0, and so does text without digits. The cast below is needed because isspace
    // is undefined for negative char values.
    if (text == nullptr) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Past the limit further digits are consumed but not added, so the value cannot overflow:
        // at most it reaches 4294967295 * 10 + 9 = 42949672959.
        if (value <= kUint32Max) value = value * 10 + (*text - '0');
    }
    if (value > kUint32Max) value = kUint32Max + 1;
    return negative ? -value : value;
}

// Keys differ in length more often than in letters: the length decides first.
bool same_key(const std::string& stored, const char* key, std::size_t length) {
    return stored.size() == length && std::memcmp(stored.data(), key, length) == 0;
}

// Turns a null element into a ComError before anything is read from it.
void require(const XmlNode& node) {
    if (node.is_null()) throw ComError(ComError::kInvalidPointer);
}

}  // namespace

// Keys stay unique: a known key keeps its place and gets the new value, so the last of several
// duplicates wins. A null key is ignored.
void StringMap::set(const char* key, std::string value) {
    if (key == nullptr) return;
    const std::size_t length = std::strlen(key);
    for (Entry& entry : entries_) {
        if (same_key(entry.first, key, length)) {
            entry.second = std::move(value);
            return;
        }
    }
    // Most records have a handful of fields; one small block holds them.
    if (entries_.empty()) entries_.reserve(8);
    entries_.emplace_back(std::string(key, length), std::move(value));
}

// The pointer leads into the map itself. A later set may change the value or move the entries, so
// it should not be kept across one.
const std::string* StringMap::find(const char* key) const {
    if (key == nullptr) return nullptr;
    const std::size_t length = std::strlen(key);
    for (const Entry& entry : entries_) {
        if (same_key(entry.first, key, length)) return &entry.second;
    }
    return nullptr;
}

void XmlParseUtil::parse_xml(const XmlNode& node, StringMap& map) {
    require(node);
    for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
        const char* name = child.local_name();
        XmlNode only = child.first_child();
        // Only a child with exactly one node inside is taken. An empty element does not enter the
        // map, so find_tag later reports its tag as not found.
        if (only && !only.next_sibling()) {
            map.set(name, get_str_value_from_simple_type(child));
        } else {
            LogManager::log().puts(Log::FINE, "Skip Tag [%s]", name);
        }
    }
}

bool XmlParseUtil::find_tag(const StringMap& map, const char* tag, std::string& out) {
    if (const std::string* value = map.find(tag)) {
        out = *value;
        return true;
    }
    LogManager::log().puts(Log::ERR, "Not found tag[%s]", tag ? tag : "(null)");
    out.clear();
    return false;
}

bool XmlParseUtil::find_tag(const StringMap& map, const char* tag, unsigned int& out) {
    if (const std::string* value = map.find(tag)) {
        out = to_uint(value->c_str());
        return true;
    }
    LogManager::log().puts(Log::ERR, "Not found tag[%s]", tag ? tag : "(null)");
    // Unlike the string form, this one leaves out untouched, so a value set by the caller
    // beforehand remains as the default.
    return false;
}

std::string XmlParseUtil::get_str_value_from_simple_type(const XmlNode& node) {
    require(node);
    return node.text();
}

int XmlParseUtil::get_int_value_from_simple_type(const XmlNode& node) {
    require(node);
    return to_int(node.text().c_str());
}

unsigned int XmlParseUtil::get_uint_value_from_simple_type(const XmlNode& node) {
    require(node);
    return to_uint(node.text().c_str());
}

// Clamps to the int range: "3000000000" gives 2147483647 and "-3000000000" gives -2147483648.
int XmlParseUtil::to_int(const char* text) {
    std::int64_t value = read_decimal(text);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

unsigned int XmlParseUtil::to_uint(const char* text) {
    std::int64_t value = read_decimal(text);
    if (value > kUint32Max) return 0xFFFFFFFFu;
    // Negative numbers wrap as in a 32-bit conversion, so "-1" gives 4294967295. Lower ones are
    // held at INT32_MIN first, so "-3000000000" gives 2147483648.
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<unsigned int>(static_cast<std::uint32_t>(value));
}

}  // namespace tarnwick
