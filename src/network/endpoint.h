#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Where the library connects to: a scheme, the host as it was named, the
// address it resolved to, a port and a path. Every server text and URL the
// library reads is parsed here, and every URL it hands to libcurl is printed
// here, so that what is checked and what is dialled are one and the same.
//
// A host is a name, a dotted IPv4 address or an IPv6 literal; the literal is
// kept without its brackets and printed with them ("[::1]:8080").
class Endpoint {
  public:
    enum class Scheme { HTTP, HTTPS };
    enum class Error { NONE, BAD_HOST, BAD_PORT };

    static constexpr unsigned int kHttpPort = 80;
    static constexpr unsigned int kHttpsPort = 443;

    Endpoint() = default;
    Endpoint(Scheme scheme, std::string host, unsigned int port, std::string path);

    // Reads a server text: "host", "host:port", "a.b.c.d[:port]", "[v6]" or
    // "[v6]:port", and an IPv6 literal without brackets (then without a port:
    // "::1"). The port is 1 to 65535 in decimal digits. Nothing else is a
    // server: user names, paths, queries, fragments, blanks, control bytes,
    // any "%" (so no escapes and no zone ids), brackets around anything but
    // an IPv6 address and names longer than 253 characters are refused
    // (BAD_HOST), as are an empty, 0, too large or malformed port
    // (BAD_PORT). The host is kept as written; a host of digits and dots
    // only is not checked further (it is the device's address as given).
    // Scheme HTTP, path "/".
    static Error parse_server(const std::string& text, Endpoint& out);

    // Reads "http://SERVER" or "https://SERVER" followed by nothing or a path
    // starting with "/", SERVER as parse_server reads it. False otherwise.
    static bool parse_url(const std::string& text, Endpoint& out);

    // Whether a text given as a request's server is a whole endpoint URL
    // rather than a device address: its first four characters are exactly
    // "http" (case-sensitive).
    static bool is_url(const char* text);

    // Whether a URL asks for TLS: it starts with "https://".
    static bool is_https_url(const char* text);

    // The scheme, host and port of a URL the library built, as they are
    // written (up to the path): a key for the connection a handle keeps, cut
    // without reading the URL again.
    static std::string_view origin_of(const std::string& url);

    // "http" or "https", libcurl's names of the two protocols too.
    static const char* scheme_text(Scheme scheme);

    Scheme scheme() const { return scheme_; }
    bool is_https() const { return scheme_ == Scheme::HTTPS; }
    void set_scheme(Scheme scheme) { scheme_ = scheme; }

    // As named; an IPv6 literal without brackets.
    const std::string& host() const { return host_; }
    // Whether the host is an IPv6 literal.
    bool is_ipv6_host() const;
    // What the host resolved to; empty until set.
    const std::string& address() const { return address_; }
    void set_address(std::string address) { address_ = std::move(address); }

    // As named, 0 when none was (the scheme's default).
    unsigned int port() const { return port_; }
    void set_port(unsigned int port) { port_ = port; }
    // The port connected to: the named one, else 80 or 443.
    unsigned int effective_port() const;

    const std::string& path() const { return path_; }
    void set_path(std::string path) { path_ = std::move(path); }

    // The host ("[v6]" for an IPv6 literal) followed by ":port" when a port
    // was named: the server text this endpoint was read from.
    std::string authority() const;

    // The URL dialled: scheme, "://", the host as authority() prints it, the
    // path. Plain http with a resolved address dials the address; https dials
    // the host as named, so that the certificate is checked against the name.
    std::string url() const;

    // scheme, "://" and the authority, without the path.
    std::string origin() const;

    // "http" or "https".
    const char* scheme_name() const { return scheme_text(scheme_); }

  private:
    Scheme scheme_ = Scheme::HTTP;
    std::string host_;
    std::string address_;
    unsigned int port_ = 0;
    std::string path_ = "/";
};

// The device's SOAP service on its web server.
constexpr char kBoxServicePath[] = "/SOAP/BoxService";

// scheme, "://", the authority text as it is, and the path.
std::string make_url(Endpoint::Scheme scheme, const std::string& authority,
                     const std::string& path);

// Whether the text is an IPv6 address (no brackets, no zone id).
bool is_ipv6_literal(const std::string& text);

// How a host or address stands in a URL or server text: an IPv6 literal in
// brackets, anything else as it is.
std::string url_host(const std::string& host);

// url_host(host) followed by ":port" unless port is 0.
std::string host_with_port(const std::string& host, unsigned int port);

// The system's proxy setting as ProxyInfo and a transfer without one read
// it: the text before the first colon is the proxy, everything after it (as
// it is) the port, "80" when nothing follows. A bracketed IPv6 proxy
// ("[::1]:3128") is split after its closing bracket instead.
void split_proxy_setting(const std::string& text, std::string& proxy, std::string& port);

}  // namespace tarnwick
