#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/export.h"
#include "tarnwick/xml_node.h"

namespace tarnwick {

// A map from element names to texts, one value per key, keys compared
// exactly. Filled once per record of every list the device sends, so it is
// a flat array: a dozen short keys are found faster by a scan than by a tree,
// and short keys need no allocation of their own.
class TARNWICK_API StringMap {
  public:
    using Entry = std::pair<std::string, std::string>;

    // Sets the value of key, replacing an earlier one.
    void set(const char* key, std::string value);
    // The value of key, or null when the map does not hold it.
    const std::string* find(const char* key) const;
    bool contains(const char* key) const { return find(key) != nullptr; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  private:
    std::vector<Entry> entries_;  // in order of first insertion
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
