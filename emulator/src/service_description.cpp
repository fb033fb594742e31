/*
 * Fills the two placeholders of the WSDL template in one pass from left to right, after escaping
 * the values for use in XML attributes. Inserted text is not scanned again, so a value that
 * contains "@LOCATION@" stays as it is.
 */
#include "service_description.h"

#include <string_view>

namespace mfpemu {

namespace {

// An attribute value: the namespace comes from the command line.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Each character is translated once, so the ampersand of an inserted "&lt;" is not escaped
        // again.
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string service_description(const std::string& ns, const std::string& location) {
    const std::string namespace_text = escaped(ns.empty() ? kDefaultServiceNamespace : ns);
    const std::string location_text = escaped(location);
    std::string_view rest = kServiceDescriptionTemplate;
    std::string out;
    out.reserve(rest.size() + 16 * namespace_text.size());
    while (!rest.empty()) {
        auto at = rest.find('@');
        // Without a further '@', at is npos and this appends the whole remainder.
        out.append(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at);
        if (rest.rfind("@NAMESPACE@", 0) == 0) {
            out += namespace_text;
            rest.remove_prefix(std::string_view("@NAMESPACE@").size());
        } else if (rest.rfind("@LOCATION@", 0) == 0) {
            out += location_text;
            rest.remove_prefix(std::string_view("@LOCATION@").size());
        } else {
            // An '@' that starts no placeholder is copied, and stepping past it keeps the loop
            // moving.
            out += '@';
            rest.remove_prefix(1);
        }
    }
    return out;
}

}  // namespace mfpemu
