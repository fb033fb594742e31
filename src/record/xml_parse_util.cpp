/*
 * Turns an element's children into a name-to-text map and reads texts and numbers back out of it.
 * parse_xml fills the map through assign and set, which both go through slot; find_tag looks a
 * name up through find. The map keeps its entries in insertion order and scans them while they are
 * few, then adds an open-addressing hash index over them. Only the first used_ entries are live;
 * those behind them are storage left for reuse. Number reading saturates at the range's ends
 * instead of failing.
 */
#include "tarnwick/xml_parse_util.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/com_error.h"
#include "platform/xml_node_access.h"
#include "tarnwick/log.h"

namespace tarnwick {

namespace {

constexpr std::int64_t kUint32Max = 0xFFFFFFFFll;

// Reads sign and digits, saturating just past the unsigned 32-bit range.
std::int64_t read_decimal(const char* text) {
    if (text == nullptr) return 0;
    // The C locale's white space, whatever locale the application set.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Growth stops once the value has passed the limit, so it stays below 43 billion and can't
        // overflow 64 bits, however many digits follow.
        if (value <= kUint32Max) value = value * 10 + (*text - '0');
    }
    if (value > kUint32Max) value = kUint32Max + 1;
    return negative ? -value : value;
}

// Keys differ in length more often than in letters: the length decides first.
bool same_key(const std::string& stored, const char* key, std::size_t length) {
    return stored.size() == length && std::memcmp(stored.data(), key, length) == 0;
}

void require(const XmlNode& node) {
    if (node.is_null()) throw ComError(ComError::kInvalidPointer);
}

// A record has a handful of fields: a scan finds them faster than a hash.
constexpr std::size_t kScanLimit = 32;
// Storage a cleared map keeps; a hostile record of many fields does not
// hold on to its memory.
constexpr std::size_t kKeptEntries = 256;

std::size_t hash_key(const char* key, std::size_t length) {
    return std::hash<std::string_view>()(std::string_view(key, length));
}

}  // namespace

// Entries are not destroyed but fall out of use through used_, so their strings' memory serves the
// next record. An empty index_ also puts lookups back to scanning.
void StringMap::clear() {
    used_ = 0;
    index_.clear();
    if (entries_.size() > kKeptEntries) {
        entries_.resize(kKeptEntries);
        entries_.shrink_to_fit();
    }
    if (index_.capacity() > 2 * kKeptEntries) index_.shrink_to_fit();
}

std::size_t StringMap::index_of(const char* key, std::size_t length, std::size_t hash) const {
    if (index_.empty()) {
        for (std::size_t i = 0; i < used_; ++i) {
            if (same_key(entries_[i].first, key, length)) return i;
        }
        // used_ stands for "not found", as no live entry has that position.
        return used_;
    }
    const std::size_t mask = index_.size() - 1;
    // Linear probing, wrapped round by the mask. It ends at a free bucket, and there is one
    // because at least half of the buckets stay free.
    for (std::size_t at = hash & mask; index_[at] != 0; at = (at + 1) & mask) {
        const std::size_t entry = index_[at] - 1;
        if (same_key(entries_[entry].first, key, length)) return entry;
    }
    return used_;
}

void StringMap::index_entry(std::size_t entry, std::size_t hash) {
    const std::size_t mask = index_.size() - 1;
    std::size_t at = hash & mask;
    while (index_[at] != 0) at = (at + 1) & mask;
    // Stored one higher than the position, because 0 marks a free bucket.
    index_[at] = static_cast<std::uint32_t>(entry + 1);
}

void StringMap::rebuild_index() {
    // The bucket count must stay a power of two, since size - 1 serves as the mask. The first
    // build, at 33 entries, needs 66 buckets and so takes 128; the 65th entry needs 130 and moves
    // it to 256.
    std::size_t buckets = 64;
    while (buckets < 2 * used_) buckets *= 2;
    index_.assign(buckets, 0);
    for (std::size_t i = 0; i < used_; ++i) {
        const std::string& key = entries_[i].first;
        index_entry(i, hash_key(key.data(), key.size()));
    }
}

// Gives the value of an existing key, or of a new entry. A reused entry still holds its old value,
// so callers must overwrite it, as set and assign do.
std::string& StringMap::slot(const char* key) {
    const std::size_t length = std::strlen(key);
    const std::size_t hash = index_.empty() ? 0 : hash_key(key, length);
    const std::size_t found = index_of(key, length, hash);
    if (found < used_) return entries_[found].second;
    // Most records have a handful of fields; one small block holds them.
    if (entries_.empty()) entries_.reserve(8);
    // After a clear there may be spare entries behind used_; storage grows only when they have run
    // out.
    if (used_ == entries_.size()) entries_.emplace_back();
    entries_[used_].first.assign(key, length);
    ++used_;
    if (!index_.empty() && 2 * used_ <= index_.size()) {
        index_entry(used_ - 1, hash);
    } else if (used_ > kScanLimit) {
        rebuild_index();
    }
    return entries_[used_ - 1].second;
}

void StringMap::set(const char* key, std::string value) {
    if (key == nullptr) return;
    slot(key) = std::move(value);
}

void StringMap::assign(const char* key, const char* value, std::size_t length) {
    if (key == nullptr) return;
    slot(key).assign(value ? value : "", value ? length : 0);
}

const std::string* StringMap::find(const char* key) const {
    if (key == nullptr) return nullptr;
    const std::size_t length = std::strlen(key);
    const std::size_t found = index_of(key, length, index_.empty() ? 0 : hash_key(key, length));
    return found < used_ ? &entries_[found].second : nullptr;
}

// Adds to the map without emptying it first. For a repeated name slot returns the existing entry,
// so the last child's text wins.
void XmlParseUtil::parse_xml(const XmlNode& node, StringMap& map) {
    require(node);
    for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
        const char* name = child.local_name();
        bool nested = false;
        if (const char* value = XmlNodeAccess::single_text(XmlNodeAccess::unwrap(child), nested)) {
            // A text child is copied straight from the parsed document.
            if (!nested) {
                map.assign(name, value, std::strlen(value));
            } else {
                map.set(name, get_str_value_from_simple_type(child));
            }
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
        // Text without leading digits still counts as found: "12 pages" gives 12 and "none" gives
        // 0, both with true.
        out = to_uint(value->c_str());
        return true;
    }
    LogManager::log().puts(Log::ERR, "Not found tag[%s]", tag ? tag : "(null)");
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

int XmlParseUtil::to_int(const char* text) {
    std::int64_t value = read_decimal(text);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

unsigned int XmlParseUtil::to_uint(const char* text) {
    std::int64_t value = read_decimal(text);
    if (value > kUint32Max) return 0xFFFFFFFFu;
    // A negative number wraps as a 32-bit cast would: "-1" gives 4294967295. Anything below
    // INT32_MIN is held there first, so "-3000000000" gives 2147483648.
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<unsigned int>(static_cast<std::uint32_t>(value));
}

}  // namespace tarnwick
