/*
 * Binds the HTTP server in the constructor, so that the port is known before the access guard is
 * built from it, then serves on a background thread between start() and stop(). Requests meet
 * guard() ahead of routing: it refuses them with a 403, or lets them go on to the page's files and
 * the routes a caller added through http(). The guard's token is made once per server and handed
 * out by url(). A failed bind is tried again on a plain socket to learn the system's reason.
 */
#include "serve/web_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/exit_code.h"
#include "serve/static_assets.h"

namespace mfpbox::serve {

namespace {

// Scripts, styles and pictures from this server only, no frames, no plugins.
const char* const kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// Why the address cannot be bound: tried on a socket of our own, since the
// HTTP library says only that it failed.
std::string bind_failure(const ListenAddress& address) {
    const bool ipv6 = address.host.find(':') != std::string::npos;
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    const int yes = 1;
    // Set as on the server's own socket, so that this try meets the same rules; without it, old
    // connections in TIME_WAIT could fail it for a reason of its own.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(address.port));
    inet_pton(AF_INET, address.host.c_str(), &sa.sin_addr);
    sockaddr_in6 sa6{};
    sa6.sin6_family = AF_INET6;
    sa6.sin6_port = sa.sin_port;
    inet_pton(AF_INET6, address.host.c_str(), &sa6.sin6_addr);
    // Stays the answer when this bind succeeds, for instance because the port came free in
    // between.
    std::string why = "the address cannot be bound";
    const int rc = ipv6 ? bind(fd, reinterpret_cast<sockaddr*>(&sa6), sizeof sa6)
                        : bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // Read before close(), which may change errno.
    if (rc != 0) why = std::strerror(errno);
    close(fd);
    return why;
}

}  // namespace

WebServer::WebServer(const ListenAddress& address) : address_(address) {
    // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, with
    // which a second server would quietly share the port.
    server_.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"X-Frame-Options", "DENY"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"Cache-Control", "no-store"}});
    // With port 0 the system picks a port and bind_to_any_port returns it, or a negative number on
    // failure, hence the test for > 0.
    const bool bound = address.port == 0 ? (port_ = server_.bind_to_any_port(address.host)) > 0
                                         : server_.bind_to_port(address.host, address.port);
    if (!bound) {
        const std::string why = bind_failure(address);
        // An IPv6 host needs brackets to set it off from the port: ::1 with port 8080 is shown as
        // [::1]:8080.
        const std::string shown =
            address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
        throw CommandError(EXIT_UNREACHABLE,
                           "serve: cannot listen on " + shown + ":" + std::to_string(address.port) +
                               " (" + why +
                               "); another program (another mfpbox serve?) may use it: give "
                               "another --listen HOST:PORT, or --listen " +
                               shown + ":0 for a free port");
    }
    if (address.port != 0) port_ = address.port;
    server_.widen_backlog();
    std::vector<std::string> hosts = address.host_headers(port_);
    // Made only after the bind, since the accepted Host values are built from the real port. It
    // must exist before start(), because guard() uses it without a check.
    guard_ =
        std::make_unique<AccessGuard>(random_token(), std::move(hosts), address.any() ? port_ : 0);
    server_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return guard(req, res); });
    server_.Get("/", [](const httplib::Request& req, httplib::Response& res) {
        const Asset* asset = find_asset(req.path);
        res.set_content(reinterpret_cast<const char*>(asset->data), asset->size,
                        asset->content_type);
    });
    // Matches a single path segment: /app.js comes here, /a/b does not. Routes are tried in the
    // order they were added, so a one-segment GET route of this form added later through http()
    // would be answered here instead.
    server_.Get(R"(/[a-z0-9_.-]+)", [](const httplib::Request& req, httplib::Response& res) {
        const Asset* asset = find_asset(req.path);
        if (asset == nullptr) {
            res.status = 404;
            res.set_content("not found\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_content(reinterpret_cast<const char*>(asset->data), asset->size,
                        asset->content_type);
    });
}

WebServer::~WebServer() { stop(); }

// Uses port_, not address_.port, which is still 0 when a free port was asked for.
std::string WebServer::url() const {
    return "http://" + address_.url_host() + ":" + std::to_string(port_) +
           "/#token=" + guard_->token();
}

httplib::Server::HandlerResponse WebServer::guard(const httplib::Request& req,
                                                  httplib::Response& res) {
    AccessGuard::Asked asked;
    asked.method = req.method;
    asked.path = req.path;
    asked.host = req.get_header_value("Host");
    asked.origin = req.get_header_value("Origin");
    asked.header_token = req.get_header_value(AccessGuard::kTokenHeader);
    if (req.has_param("token")) asked.query_token = req.get_param_value("token");
    const char* why = nullptr;
    // Unhandled sends the request on to its route; Handled ends it with the answer set here. Each
    // verdict that leaves the switch by break must set why, which becomes the body of the 403.
    switch (guard_->check(asked)) {
        case AccessGuard::Verdict::Allowed:
            server_.let_in_current_request();
            return httplib::Server::HandlerResponse::Unhandled;
        case AccessGuard::Verdict::PageFile:
            // Anyone may fetch them: their connection still gives way to others.
            return httplib::Server::HandlerResponse::Unhandled;
        case AccessGuard::Verdict::WrongHost:
            why = "forbidden: this server answers only to the address it printed\n";
            break;
        case AccessGuard::Verdict::NoToken:
            why =
                "forbidden: send the token that mfpbox serve printed, in the X-Mfpbox-Token "
                "header or as ?token=\n";
            break;
        case AccessGuard::Verdict::ForeignOrigin:
            why = "forbidden: a change comes only from the page of this server\n";
            break;
    }
    res.status = 403;
    res.set_content(why, "text/plain; charset=utf-8");
    // A refused request's body is not read: the connection cannot go on.
    res.set_header("Connection", "close");
    server_.end_after_current_request();
    return httplib::Server::HandlerResponse::Handled;
}

void WebServer::start() {
    thread_ = std::thread([this] {
        server_.listen_after_bind();
        // Frees start() from its wait when listening ends at once: is_running() might then never
        // be seen true. Atomic, as both threads use it.
        ended_ = true;
    });
    // A stop before the accept loop runs would find nothing to stop.
    while (!server_.is_running() && !ended_) std::this_thread::yield();
}

// The order matters: the thread leaves listen_after_bind() only once the server is closed, so
// joining first would wait forever. The joinable() test allows a stop without a start, and a
// second stop from the destructor.
void WebServer::stop() {
    server_.close_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace mfpbox::serve
