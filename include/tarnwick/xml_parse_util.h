#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/export.h"
#include "tarnwick/xml_node.h"

namespace tarnwick {

// A map from element names to texts, one value per key, keys compared
// exactly. Filled once per record of every list the device sends, so it is
// a flat array, and clear() keeps the entries' storage for the next record:
// a warm map fills without allocating. Past a few dozen keys a hash index
// takes over the lookups, so that filling stays linear in the keys.
class TARNWICK_API StringMap {
  public:
    using Entry = std::pair<std::string, std::string>;

    // Sets the value of key, replacing an earlier one.
    void set(const char* key, std::string value);
    // The same with a value that is copied into the entry's kept storage.
    void assign(const char* key, const char* value, std::size_t length);
    // The value of key, or null when the map does not hold it.
    const std::string* find(const char* key) const;
    bool contains(const char* key) const { return find(key) != nullptr; }

    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    // Empties the map; the storage of a map of ordinary size is kept.
    void clear();
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const {
        return entries_.begin() + static_cast<std::ptrdiff_t>(used_);
    }

  private:
    // The entry of key, or a new entry with that key and an unspecified value.
    std::string& slot(const char* key);
    std::size_t index_of(const char* key, std::size_t length, std::size_t hash) const;
    void index_entry(std::size_t entry, std::size_t hash);
    void rebuild_index();

    std::vector<Entry> entries_;  // the first used_ are the map, in insertion order
    std::size_t used_ = 0;
    std::vector<std::uint32_t> index_;  // open addressing: entry + 1, 0 for free; empty while small
};

// Static helpers that read simple elements of a response. They throw
// ComError (code kInvalidPointer) when given a missing node and change no result code.
class TARNWICK_API XmlParseUtil {
  public:
    XmlParseUtil& operator=(const XmlParseUtil&) { return *this; }

    // Enters each child element of node that holds exactly one child node
    // under its local name with its text; others are logged ("Skip Tag [%s]").
    static void parse_xml(const XmlNode& node, StringMap& map);
    // Copies the value of tag into out; logs "Not found tag[%s]", empties
    // out and returns false when the map does not hold it.
    static bool find_tag(const StringMap& map, const char* tag, std::string& out);
    // Reads the value of tag as a decimal integer into out; logs "Not found
    // tag[%s]", leaves out unchanged and returns false when it is absent.
    static bool find_tag(const StringMap& map, const char* tag, unsigned int& out);

    // The node's text.
    static std::string get_str_value_from_simple_type(const XmlNode& node);
    // The node's text read as a decimal integer (0 when it holds no digits).
    static int get_int_value_from_simple_type(const XmlNode& node);
    // The same reading as an unsigned 32-bit value ("-1" gives 4294967295).
    static unsigned int get_uint_value_from_simple_type(const XmlNode& node);

    // The decimal readings above applied to a text: leading white space, an
    // optional sign, digits up to the first other character. Values past
    // the signed 32-bit range are clamped; the unsigned reading also keeps
    // 2147483648 to 4294967295 and wraps negative values.
    static int to_int(const char* text);
    static unsigned int to_uint(const char* text);
};

}  // namespace tarnwick
