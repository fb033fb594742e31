/*
 * Hides passwords in text bound for the log in two independent ways: by element name, with a small
 * tag scanner that builds no tree, and by value, with the secrets the request itself carried.
 * request_secrets collects the values and mask_secrets replaces them, relying on the longest-first
 * order of that list. write_recv_log cuts text into lines, so masking has to come before it: a
 * secret split over two pieces would no longer be found.
 */
#include "execution/soap_log.h"

#include <algorithm>
#include <cstring>

#include "tarnwick/log.h"
#include "tarnwick/network.h"
#include "tarnwick/request.h"

namespace tarnwick {

namespace {

constexpr const char kSuffix[] = "Password";
// sizeof counts the terminating zero, so 9 - 1 leaves the 8 letters.
constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;

bool is_name_end(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// One markup construct starting at a '<'.
struct Tag {
    // OTHER covers comments, CDATA, declarations and processing instructions; their name stays
    // empty, so they never match a password element or change the nesting depth.
    enum Kind { START, END, EMPTY, OTHER } kind = OTHER;
    std::string name;     // qualified name, for START, END and EMPTY
    std::size_t end = 0;  // position just past the construct
};

// Reads the construct at xml[pos] == '<'. Quoted attribute values are skipped
// whole, so a '>' inside one does not end the tag.
Tag read_tag(const std::string& xml, std::size_t pos) {
    Tag tag;
    const std::size_t size = xml.size();
    // An unterminated construct runs to the end of the text. The returned position is always past
    // pos, so the callers' loops move forward.
    auto skip_past = [&](const char* terminator, std::size_t from) {
        std::size_t found = xml.find(terminator, from);
        return found == std::string::npos ? size : found + std::strlen(terminator);
    };
    // Comments and CDATA are tested before the general "<!" case because they may hold a '>':
    // "<!-- a > b -->" would otherwise end in its middle.
    if (xml.compare(pos, 4, "<!--") == 0) {
        tag.end = skip_past("-->", pos + 4);
        return tag;
    }
    if (xml.compare(pos, 9, "<![CDATA[") == 0) {
        tag.end = skip_past("]]>", pos + 9);
        return tag;
    }
    if (pos + 1 < size && (xml[pos + 1] == '?' || xml[pos + 1] == '!')) {
        tag.end = skip_past(">", pos + 1);
        return tag;
    }
    std::size_t i = pos + 1;
    tag.kind = Tag::START;
    if (i < size && xml[i] == '/') {
        tag.kind = Tag::END;
        ++i;
    }
    std::size_t name_start = i;
    while (i < size && !is_name_end(xml[i])) ++i;
    tag.name.assign(xml, name_start, i - name_start);
    char quote = 0;
    for (; i < size; ++i) {
        char c = xml[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            // Only a slash directly before the closing '>' makes an element empty: <a/> is EMPTY,
            // while <a b="/"> has a quote there and stays START.
            if (tag.kind == Tag::START && i > pos && xml[i - 1] == '/') tag.kind = Tag::EMPTY;
            tag.end = i + 1;
            return tag;
        }
    }
    tag.end = size;
    return tag;
}

// Tests the part after the last colon, case-sensitively: m:UserPassword counts, and so does
// Password alone. The length check comes first because the subtraction below it is unsigned and
// would wrap for a shorter name.
bool is_password_name(const std::string& qualified) {
    std::size_t colon = qualified.rfind(':');
    std::size_t start = colon == std::string::npos ? 0 : colon + 1;
    std::size_t length = qualified.size() - start;
    return length >= kSuffixLength &&
           qualified.compare(qualified.size() - kSuffixLength, kSuffixLength, kSuffix) == 0;
}

}  // namespace

std::string mask_password_elements(const std::string& xml) {
    std::string out;
    out.reserve(xml.size());
    std::size_t pos = 0;
    while (pos < xml.size()) {
        std::size_t open = xml.find('<', pos);
        if (open == std::string::npos) {
            out.append(xml, pos, std::string::npos);
            break;
        }
        out.append(xml, pos, open - pos);
        Tag tag = read_tag(xml, open);
        out.append(xml, open, tag.end - open);
        pos = tag.end;
        if (tag.kind != Tag::START || !is_password_name(tag.name)) continue;

        // Skip to the matching end tag, counting nested elements of the same
        // name, and write the mask in place of everything between.
        int depth = 1;
        std::size_t scan = pos;
        std::size_t close = xml.size();
        while (scan < xml.size()) {
            std::size_t next = xml.find('<', scan);
            if (next == std::string::npos) break;
            Tag inner = read_tag(xml, next);
            // Stopping at the first end tag would show the rest of a nested element. In
            // <Password><Password>a</Password>b</Password> the depth goes 1, 2, 1, 0, and a single
            // mask replaces everything between the outer tags.
            if (inner.name == tag.name) {
                if (inner.kind == Tag::START) ++depth;
                if (inner.kind == Tag::END && --depth == 0) {
                    close = next;
                    break;
                }
            }
            scan = inner.end;
        }
        if (close > pos) out.append("****");
        // Continues at the '<' of the end tag, which the next round copies like any other tag.
        pos = close;
    }
    return out;
}

namespace {

std::string base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts, a byte above 127 would be negative where char is signed and spoil the
        // other bits. "abc" gives 0x616263, split into 24, 22, 9 and 35: "YWJj".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
                kAlphabet[v & 63]};
    }
    // One or two bytes are left over: "a" ends as "YQ==" and "ab" as "YWI=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=', '='};
    }
    return out;
}

// The text as the XML writer escapes it in element text and in attributes.
std::string xml_escaped(const std::string& text, bool attribute) {
    // Each character is escaped once, in one pass; replacing '&' after '<' would turn "&lt;" into
    // "&amp;lt;".
    std::string out;
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"' && attribute) {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

// Forms already listed are dropped, so a secret without special characters, such as "abc", adds
// only itself and "YWJj".
void add_forms(std::vector<std::string>& secrets, const std::string& secret) {
    if (secret.empty()) return;
    for (std::string form :
         {secret, xml_escaped(secret, false), xml_escaped(secret, true), base64(secret)}) {
        if (std::find(secrets.begin(), secrets.end(), form) == secrets.end()) {
            secrets.push_back(std::move(form));
        }
    }
}

// Descends into array parameters, so passwords at any depth are found. ChangePassword is excluded
// although its name matches, since masking a flag's value would blot out the same text all over
// the log.
void add_param_secrets(std::vector<std::string>& secrets, const SoapParam& param) {
    const std::string& name = param.get_name();
    if (is_password_name(name) && name != "ChangePassword") add_forms(secrets, param.get_value());
    for (const SoapParam& child : param.get_array()) add_param_secrets(secrets, child);
}

}  // namespace

std::vector<std::string> request_secrets(const RequestInfo& request, const ProxyInfo* proxy) {
    std::vector<std::string> secrets;
    for (int i = 0; i < request.get_param_count(); ++i) {
        add_param_secrets(secrets, request.get_param(i));
    }
    if (proxy != nullptr && proxy->is_use_proxy() && proxy->is_auth_proxy()) {
        add_forms(secrets, proxy->get_pass());
        if (*proxy->get_pass() != '\0') {
            // Basic credentials are the base64 of user and password joined by a colon, which need
            // not contain the base64 of the password alone.
            add_forms(secrets, std::string(proxy->get_user()) + ":" + proxy->get_pass());
        }
    }
    // Longer forms first, so that a secret inside another is not masked
    // piecemeal.
    std::stable_sort(
        secrets.begin(), secrets.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return secrets;
}

void mask_secrets(std::string& text, const std::vector<std::string>& secrets) {
    static const std::string kMask = "****";
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        // The search resumes behind the mask, so a secret made of asterisks cannot match its own
        // replacement forever: "*" in "a*b" gives "a****b" and the search goes on at index 5.
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + kMask.size())) {
            text.replace(at, secret.size(), kMask);
        }
    }
}

void write_recv_log(const std::string& text) {
    Log& log = LogManager::log();
    for (std::size_t pos = 0; pos < text.size(); pos += RECV_LOG_PIECE) {
        // The last piece takes what remains: 1000 bytes are written as 450, 450 and 100. The
        // precision in the format bounds each piece, which has no terminating zero of its own.
        std::size_t length = std::min(RECV_LOG_PIECE, text.size() - pos);
        log.puts(Log::INFO, "<<< RECV: %.*s", static_cast<int>(length), text.data() + pos);
    }
}

}  // namespace tarnwick
