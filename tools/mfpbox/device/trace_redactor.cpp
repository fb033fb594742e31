/*
 * Collects secrets from the texts that pass through and swaps them for numbered placeholders held
 * in one map. xml() and plain() first learn what they recognise and then replace everything known,
 * so a secret found in one text is also replaced in later ones. A text already returned is not
 * revisited, so secrets known beforehand have to be added before the first text.
 */
#include "device/trace_redactor.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace mfpbox {

namespace {

bool ends_with(const std::string& text, const char* tail) {
    const std::string end(tail);
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Drops a namespace prefix: "ns:Password" gives "Password", and a name without a colon comes back
// whole.
std::string local_name(const std::string& name) {
    const auto colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The text as XML writes it.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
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
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Decodes in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". Other entities, numeric ones included, are copied as they stand.
std::string unescaped(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const auto& [entity, c] : kEntities) {
            const std::string e(entity);
            if (text.compare(i, e.size(), e) == 0) {
                out += c;
                i += e.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += text[i++];
    }
    return out;
}

// The cast is needed because isxdigit is undefined for a negative char, which a byte above 127 can
// be.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// A value already in the map keeps its first placeholder, even when it is met again as another
// kind. Each kind counts from 1, since counts_ creates a missing entry as zero before the
// increment. The returned reference stays good because inserting into a std::map does not move its
// entries.
const std::string& TraceRedactor::name_of(Kind kind, const std::string& value) {
    auto found = placeholders_.find(value);
    if (found != placeholders_.end()) return found->second;
    const char* label = kind == Kind::PASSWORD ? "password" : kind == Kind::USER ? "user" : "token";
    const std::string name = "<" + std::string(label) + "-" + std::to_string(++counts_[kind]) + ">";
    return placeholders_.emplace(value, name).first->second;
}

void TraceRedactor::add_secret(const std::string& value) {
    // An empty key would match at every position, and the loop in replace() would go on inserting
    // without end.
    if (value.empty()) return;
    // The secret as XML carries it maps to the same placeholder.
    const std::string name = name_of(Kind::PASSWORD, value);
    // For "a&b" the map then holds both "a&b" and "a&amp;b" under one placeholder. A value without
    // special characters is its own escaped form, and emplace leaves the existing entry alone.
    placeholders_.emplace(escaped(value), name);
}

void TraceRedactor::add_user(const std::string& name) {
    if (!anonymise_ || name.empty()) return;
    const std::string placeholder = name_of(Kind::USER, name);
    placeholders_.emplace(escaped(name), placeholder);
}

// A plain scan from one '<' to the next rather than a parser, so text that is not well formed is
// skipped over instead of failing.
void TraceRedactor::learn_elements(const std::string& text) {
    for (std::size_t open = text.find('<'); open != std::string::npos;
         open = text.find('<', open + 1)) {
        std::size_t end = open + 1;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
               text[end] != '>' && text[end] != '/') {
            ++end;
        }
        const std::string name = text.substr(open + 1, end - open - 1);
        // A closing tag gives an empty name, because the scan stops at its '/'; comments and
        // declarations begin with '!' or '?'. None of them can open an element.
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        const std::string local = local_name(name);
        const bool password = ends_with(local, "Password");
        const bool user =
            anonymise_ && (ends_with(local, "UserName") || ends_with(local, "LoginName"));
        if (!password && !user) continue;
        const std::size_t tag_end = text.find('>', end);
        // An element such as <Password/> has no text to learn.
        if (tag_end == std::string::npos || text[tag_end - 1] == '/') continue;
        const std::size_t close = text.find('<', tag_end);
        // The next tag has to close this same element, prefix included; an element with children
        // holds no single value and is passed over.
        if (close == std::string::npos || text.compare(close, 2 + name.size(), "</" + name) != 0) {
            continue;
        }
        // Decoded first, so that the map gets the plain value; add_secret() and add_user() derive
        // the escaped form from it.
        const std::string value = unescaped(text.substr(tag_end + 1, close - tag_end - 1));
        if (password) add_secret(value);
        if (user) add_user(value);
    }
}

// The search goes on from just after the opening slash, so the slash that ends one path part can
// also begin the next.
void TraceRedactor::learn_tokens(const std::string& text) {
    for (std::size_t slash = text.find('/'); slash != std::string::npos;
         slash = text.find('/', slash + 1)) {
        std::size_t end = slash + 1;
        while (end < text.size() && is_hex(text[end])) ++end;
        // Counts the digits alone: for "/0123456789abcdef/" end - slash - 1 is 16, which is
        // enough, and 15 digits would be left as they are.
        if (end - slash - 1 >= 16 && end < text.size() && text[end] == '/') {
            name_of(Kind::TOKEN, text.substr(slash + 1, end - slash - 1));
        }
    }
}

std::string TraceRedactor::replace(const std::string& text, bool in_xml) const {
    // The longest secrets first: one that holds another is replaced whole.
    std::vector<const std::pair<const std::string, std::string>*> order;
    // Pointers avoid copying the secrets; they stay valid because this const method does not
    // change the map.
    for (const auto& entry : placeholders_) order.push_back(&entry);
    std::sort(order.begin(), order.end(),
              [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
    std::string out = text;
    for (const auto* entry : order) {
        const std::string with = in_xml ? escaped(entry->second) : entry->second;
        // The search resumes behind the placeholder just written. Otherwise a secret "pass" would
        // be found again inside "<password-1>" and the loop would not end.
        for (std::size_t at = out.find(entry->first); at != std::string::npos;
             at = out.find(entry->first, at + with.size())) {
            out.replace(at, entry->first.size(), with);
        }
    }
    return out;
}

std::string TraceRedactor::xml(const std::string& text) {
    learn_elements(text);
    learn_tokens(text);
    return replace(text, true);
}

std::string TraceRedactor::plain(const std::string& text) {
    learn_tokens(text);
    return replace(text, false);
}

}  // namespace mfpbox
