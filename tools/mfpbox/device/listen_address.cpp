/*
 * Turns the text of a listen option into a checked host and port, then derives from them the forms
 * used in URLs and Host headers. parse does all the checking, so the other methods compare host as
 * plain text and rely on its numeric form without brackets. host_headers builds on url_host, so a
 * wildcard address appears there as its loopback address too.
 */
#include "device/listen_address.h"

#include <arpa/inet.h>

#include <cctype>

#include "base/exit_code.h"

namespace mfpbox {

namespace {

const char* const kListenUsage =
    "; give --listen HOST:PORT with a numeric IPv4 address, or [ADDRESS]:PORT with an IPv6 "
    "one, and a port from 0 (a free one) to 65535";

bool is_ipv6(const std::string& host) {
    in6_addr addr{};
    return inet_pton(AF_INET6, host.c_str(), &addr) == 1;
}

}  // namespace

ListenAddress ListenAddress::parse(const std::string& text) {
    ListenAddress address;
    const auto close = text[0] == '[' ? text.find(']') : std::string::npos;
    // The port follows the last colon, or for "[v6]:PORT" the bracket.
    const auto colon = close != std::string::npos ? text.find(':', close) : text.rfind(':');
    std::string port_text = text;
    if (colon != std::string::npos) {
        address.host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
        if (address.host.empty() || address.host == "localhost") address.host = "127.0.0.1";
    }
    in_addr addr{};
    // For "[::1]:80" close is 4 and colon is 5, so the host becomes "::1" and the port text "80".
    // In "[::1]x:80" the colon does not touch the bracket, so the host is tested as IPv4 and
    // refused.
    const bool bracketed = close != std::string::npos && colon == close + 1;
    if (bracketed) address.host = text.substr(1, close - 1);
    if (bracketed ? !is_ipv6(address.host) : inet_pton(AF_INET, address.host.c_str(), &addr) != 1) {
        throw CommandError(EXIT_USAGE, "bad listen address \"" + text + "\"" + kListenUsage);
    }
    // At most five characters keep the number within 99999, so stoi cannot overflow. The digit
    // loop also refuses the signs and spaces stoi would accept.
    if (port_text.empty() || port_text.size() > 5) {
        throw CommandError(EXIT_USAGE, "bad listen port in \"" + text + "\"" + kListenUsage);
    }
    for (char c : port_text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            throw CommandError(EXIT_USAGE, "bad listen port in \"" + text + "\"" + kListenUsage);
        }
    }
    address.port = std::stoi(port_text);
    if (address.port > 65535) {
        throw CommandError(EXIT_USAGE, "bad listen port in \"" + text + "\"" + kListenUsage);
    }
    return address;
}

bool ListenAddress::loopback() const { return host.compare(0, 4, "127.") == 0 || host == "::1"; }

std::string ListenAddress::url_host() const {
    if (any()) return host == "::" ? "[::1]" : "127.0.0.1";
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::vector<std::string> ListenAddress::host_headers(int bound_port) const {
    const std::string port = ":" + std::to_string(bound_port);
    std::vector<std::string> hosts{url_host() + port};
    if (url_host() == "127.0.0.1" || url_host() == "[::1]") hosts.push_back("localhost" + port);
    return hosts;
}

}  // namespace mfpbox
