/*
 * Holds a request parameter as a tree of named text values and writes it out as nested XML
 * elements. The constructors turn numbers into text, so writing deals with one kind of value, and
 * the add_child overloads append to the list that write_xml walks in insertion order. Elements are
 * logged as they are written, with password values masked.
 */
#include <cstdio>

#include "platform/xml_writer.h"
#include "tarnwick/log.h"
#include "tarnwick/request.h"

namespace tarnwick {

namespace {

std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

// The size test comes first because the subtraction would wrap for a shorter text. "UserPassword"
// (12) against "Password" (8) compares from position 4.
bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

SoapParam::SoapParam(const char* name, const char* value, VARENUM type)
    : name_(text_or_empty(name)), value_(text_or_empty(value)), type_(type) {}

SoapParam::SoapParam(const char* name, int value, VARENUM type)
    : name_(text_or_empty(name)), value_(std::to_string(value)), type_(type) {}

SoapParam::SoapParam(const char* name, unsigned int value, VARENUM type)
    : name_(text_or_empty(name)), value_(std::to_string(value)), type_(type) {}

bool SoapParam::add_child(const char* name, const char* value, VARENUM type) {
    // Tested before construction, which would turn a null name into an empty one.
    if (name == nullptr) {
        return false;
    }
    children_.emplace_back(name, value, type);
    return true;
}

bool SoapParam::add_child(const char* name, int value, VARENUM type) {
    if (name == nullptr) {
        return false;
    }
    children_.emplace_back(name, value, type);
    return true;
}

bool SoapParam::add_child(const char* name, unsigned int value, VARENUM type) {
    if (name == nullptr) {
        return false;
    }
    children_.emplace_back(name, value, type);
    return true;
}

bool SoapParam::add_child(const SoapParam& child) {
    if (child.name_.empty()) {
        return false;
    }
    // Stores a copy, so later changes to the caller's child do not show here.
    children_.push_back(child);
    return true;
}

void SoapParam::write_xml(XmlWriter& writer) const {
    Log& log = LogManager::log();
    // The line goes through the text overload, which writes whenever a
    // stream is registered; without one, it is not built.
    const bool logged = log.has_output();
    std::string line;
    if (logged) line = ">>> SEND: <" + name_ + ">";
    writer.start_element(name_);
    if (!value_.empty()) {
        writer.write_string(value_);
        // The device's password fields and the password flag are never shown.
        if (logged) line += ends_with(name_, "Password") ? std::string("****") : value_;
    }
    if (has_children()) {
        // Written before the children so that their lines follow the parent's opening line; a leaf
        // keeps opening, value and closing on one line.
        if (logged) log.puts(Log::INFO, line);
        for (const SoapParam& child : children_) {
            child.write_xml(writer);
        }
        log.puts(Log::INFO, ">>> SEND: </%s>", name_.c_str());
    } else if (logged) {
        line += "</" + name_ + ">";
        log.puts(Log::INFO, line);
    }
    writer.end_element();
}

}  // namespace tarnwick
