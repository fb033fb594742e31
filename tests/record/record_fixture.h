#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml_document.h"

namespace tarnwick::testing {

// Parses a small XML text and gives its root element.
inline XmlNode parse_root(XmlDocument& doc, const std::string& text) {
    EXPECT_TRUE(doc.load(text)) << text;
    return doc.root();
}

// "Not found tag[..]" lines, in order, for a list of tags.
inline std::vector<std::string> not_found(const std::vector<std::string>& tags) {
    std::vector<std::string> lines;
    for (const std::string& tag : tags) lines.push_back("Not found tag[" + tag + "]");
    return lines;
}

}  // namespace tarnwick::testing
