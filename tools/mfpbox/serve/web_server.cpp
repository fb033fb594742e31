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

constexpr std::size_t kThreads = 32;

// Why the address cannot be bound: tried on a socket of our own, since the
// HTTP library says only that it failed.
std::string bind_failure(const ListenAddress& address) {
    const bool ipv6 = address.host.find(':') != std::string::npos;
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(address.port));
    inet_pton(AF_INET, address.host.c_str(), &sa.sin_addr);
    sockaddr_in6 sa6{};
    sa6.sin6_family = AF_INET6;
    sa6.sin6_port = sa.sin_port;
    inet_pton(AF_INET6, address.host.c_str(), &sa6.sin6_addr);
    std::string why = "the address cannot be bound";
    const int rc = ipv6 ? bind(fd, reinterpret_cast<sockaddr*>(&sa6), sizeof sa6)
                        : bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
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
    server_.set_keep_alive_timeout(2);
    // Requests wait for the device (a page's previews, a box's thumbnails):
    // enough threads that the API's quick answers never queue behind them.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    const bool bound = address.port == 0 ? (port_ = server_.bind_to_any_port(address.host)) > 0
                                         : server_.bind_to_port(address.host, address.port);
    if (!bound) {
        const std::string why = bind_failure(address);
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
    std::vector<std::string> hosts = address.host_headers(port_);
    guard_ =
        std::make_unique<AccessGuard>(random_token(), std::move(hosts), address.any() ? port_ : 0);
    server_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return guard(req, res); });
    server_.Get("/", [](const httplib::Request& req, httplib::Response& res) {
        const Asset* asset = find_asset(req.path);
        res.set_content(reinterpret_cast<const char*>(asset->data), asset->size,
                        asset->content_type);
    });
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

std::string WebServer::url() const {
    return "http://" + address_.url_host() + ":" + std::to_string(port_) +
           "/?token=" + guard_->token();
}

httplib::Server::HandlerResponse WebServer::guard(const httplib::Request& req,
                                                  httplib::Response& res) {
    const std::string token = req.has_param("token") ? req.get_param_value("token") : "";
    switch (guard_->check(req.get_header_value("Host"), token, req.get_header_value("Cookie"))) {
        case AccessGuard::Verdict::Allowed:
            return httplib::Server::HandlerResponse::Unhandled;
        case AccessGuard::Verdict::AllowedSetCookie:
            res.set_header("Set-Cookie", guard_->cookie_header());
            if (req.method == "GET" && req.path == "/") {
                // Out of the address bar and the history once it is a cookie.
                res.set_redirect("/", 303);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        case AccessGuard::Verdict::WrongHost:
            res.status = 403;
            res.set_content("forbidden: this server answers only to the address it printed\n",
                            "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        case AccessGuard::Verdict::NoToken:
            break;
    }
    res.status = 403;
    res.set_content("forbidden: open the address that mfpbox serve printed, with its token\n",
                    "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
}

void WebServer::start() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

void WebServer::stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace mfpbox::serve
