/*
 * Turns a routing decision into a phrase for a person to read: the rule picks the wording and with
 * it the fields used, and nothing is looked up or decided again.
 */
#include <string>

#include "tarnwick/network.h"

namespace tarnwick {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Three entries a, b, c become "a", "b" or "c"; one entry stands alone and an empty list gives
// empty text.
std::string listed(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += i + 1 == entries.size() ? " or " : ", ";
        text += quoted(entries[i]);
    }
    return text;
}

}  // namespace

std::string RouteDecision::reason() const {
    const std::string proxy_text = proxy + (port.empty() ? "" : ":" + port);
    switch (rule) {
        case RULE_NO_PROXY:
            return "no system proxy is set";
        case RULE_EXCEPTION_HOST:
            return "the exception entry " + quoted(entry) + " ends the host name " + host;
        case RULE_EXCEPTION_SUBNET:
            return "the exception entry " + quoted(entry) + " covers the address " + ip;
        case RULE_LOCAL_ADDRESS:
            return "\"<local>\" is in the exception list and " + ip +
                   " is on the network of the local interface " + entry;
        case RULE_PROXY:
            // The address is added in brackets only when it tells more than the host, so not when
            // it is empty or the host was itself given as an address.
            return "the system proxy is " + proxy_text + " and no exception applies to " +
                   (ip.empty() || ip == host ? host : host + " (" + ip + ")");
        case RULE_UNRESOLVED:
            return "the system proxy is " + proxy_text + " and no exception names " + host +
                   "; its address is not resolved, and it goes direct if that address matches " +
                   listed(address_rules);
    }
    return "unknown rule";
}

}  // namespace tarnwick
