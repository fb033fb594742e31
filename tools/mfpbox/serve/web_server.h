#pragma once

// The HTTP side of mfpbox serve: a bounded cpp-httplib server on one
// address, every request passed through the access guard first, the page's
// files from the program, strict security headers on every answer.

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "device/listen_address.h"
#include "serve/access_guard.h"
#include "serve/bounded_server.h"

namespace mfpbox::serve {

class WebServer {
  public:
    // Binds the address (a free port when it names none). Throws
    // CommandError when it cannot: 69 when the address is in use.
    explicit WebServer(const ListenAddress& address);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/#token=...": the token stays in the browser.
    std::string url() const;
    // Where the API's routes go; set them up before start().
    httplib::Server& http() { return server_; }

    // Serves on a thread of its own until stop().
    void start();
    // Closes every connection, whatever its clients do, and waits for the
    // server's threads; the handlers under way must not wait for the device
    // any more (its gateways are stopped first).
    void stop();

  private:
    httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res);

    ListenAddress address_;
    int port_ = 0;
    BoundedServer server_;
    std::unique_ptr<AccessGuard> guard_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

}  // namespace mfpbox::serve
