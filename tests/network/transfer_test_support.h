#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "network/transfer_observer.h"
#include "platform/local_directory.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "tarnwick/network.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

// What the file transfer's tests share: servers' answers, a directory per
// test, and a window that records the progress notices.

namespace tarnwick::transfer_test {

using testing::LogCapture;
using testing::LoopbackConnection;
using testing::LoopbackHttpServer;

constexpr unsigned kBlock = 65536;

// Bytes that do not repeat with the block size, so a block written twice or
// out of place shows.
inline std::string pattern(std::size_t n) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i % 251);
    return text;
}

inline std::string head_200(std::optional<std::size_t> length) {
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
    return head + "\r\n";
}

inline std::string chunked(const std::string& body, std::size_t chunk) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::size_t n = std::min(chunk, body.size() - at);
        std::string size;
        for (std::size_t v = n; v > 0; v /= 16) size.insert(size.begin(), kHex[v % 16]);
        out += size + "\r\n" + body.substr(at, n) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A server that answers every request with head + body, the body sent in
// pieces of the given size.
inline LoopbackHttpServer::StreamHandler serve(std::string head, std::string body,
                                               std::size_t piece = kBlock) {
    return [head, body, piece](const std::string&, const LoopbackConnection& c) {
        if (!c.send(head)) return;
        for (std::size_t at = 0; at < body.size(); at += piece) {
            if (!c.send(body.substr(at, piece))) return;
        }
    };
}

inline std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline long long file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

inline std::string first_line(const std::string& head) { return head.substr(0, head.find("\r\n")); }

inline bool has_header(const std::string& head, const std::string& header) {
    return head.find("\r\n" + header + "\r\n") != std::string::npos;
}

// A directory of its own per test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string name = ::testing::TempDir() + "tarnwick-http-XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = name;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// What the window saw of one progress notice, and how large the local file was
// at that moment.
struct Notice {
    unsigned int message;
    SERVICE_ID service_id;
    int req_id;
    RESULT_CODE code;
    DAWNLOAD_STATUS status;
    unsigned int total;
    unsigned int progress;
    long long file_size;   // the temporary file's
    long long final_size;  // the file's under its local name
};

// The size of the one temporary file beside `local`, -1 when there is none.
inline long long temporary_size(const std::string& local) {
    const std::filesystem::path dir = std::filesystem::path(local).parent_path();
    long long size = -1;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = LocalDirectory::kTemporarySuffix;
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            size = file_size(entry.path().string());
        }
    }
    return size;
}

// The names in a directory.
inline std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class ProgressWindow : public ResultWindow {
  public:
    std::string watched_file;
    std::function<void(std::size_t count)> on_notice;
    std::vector<Notice> notices;

    long send_message(unsigned int message, std::uintptr_t, std::intptr_t lparam) override {
        const auto* result = reinterpret_cast<const ResultInfo*>(lparam);
        const auto* p = dynamic_cast<const ResultInfo_DownloadProgress*>(result);
        if (p == nullptr) {
            ADD_FAILURE() << "not a progress notice";
            return 0;
        }
        notices.push_back({message, p->get_service_id(), p->get_req_id(), p->get_result_code(),
                           p->get_download_status(), p->get_total_size(), p->get_progress_size(),
                           temporary_size(watched_file), file_size(watched_file)});
        if (on_notice) on_notice(notices.size());
        return 1;
    }

    std::vector<unsigned int> progress_sizes() const {
        std::vector<unsigned int> sizes;
        for (const Notice& n : notices) sizes.push_back(n.progress);
        return sizes;
    }
};

// What a transfer on its own reports: how many blocks it announced.
struct BlockCount : TransferObserver {
    int received_calls = 0;
    void receiving(unsigned int) override {}
    void received(unsigned int) override { ++received_calls; }
    bool cancelled() const override { return false; }
};

// One download as the download job makes it: a fresh request, progress
// notice and window.
struct Fetch {
    RequestInfo request{SERVICE_ID_DOC_DOWNLOAD, 7, "127.0.0.1"};
    ProgressWindow window;
    Callback callback{&window};
    ResultInfo_DownloadProgress progress{request, RESULT_CODE_SUCCESS};
    // Settings of the client before the transfer (its limits).
    std::function<void(HttpClient&)> configure;
    // What the client said after it.
    bool stored = false;
    HttpClient::LIMIT limit = HttpClient::LIMIT_NONE;
    std::string limit_error;

    bool run(const std::string& server, const std::string& remote, const std::string& local,
             bool use_proxy = false, const ProxyInfo* proxy = nullptr) {
        window.watched_file = local;
        HttpClient client(use_proxy, proxy);
        if (configure) configure(client);
        if (!client.connect(server.c_str())) return false;
        const bool ok = client.get_file(remote.c_str(), local.c_str(), callback, progress, request);
        stored = client.is_file_stored();
        limit = client.get_limit_hit();
        limit_error = client.get_limit_error();
        return ok;
    }
};

// Set once by the server's thread; the test waits for it (bounded).
class ServerSaw {
  public:
    void set(bool value) { promise_.set_value(value); }
    bool get() {
        return future_.wait_for(std::chrono::seconds(20)) == std::future_status::ready &&
               future_.get();
    }

  private:
    std::promise<bool> promise_;
    std::future<bool> future_ = promise_.get_future();
};

inline std::string at(int port) { return "127.0.0.1:" + std::to_string(port); }

// The client's own lines, without the callback's and the request's.
inline std::vector<std::string> client_lines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& m : log.messages()) {
        if (m.rfind("HttpClient::", 0) == 0 || m.rfind("httpClient::", 0) == 0) {
            lines.push_back(m);
        }
    }
    return lines;
}

inline std::vector<std::string> error_lines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& m : log.messages_at("ERR  ")) {
        if (m.rfind("httpClient::", 0) == 0 || m.rfind("HttpClient::", 0) == 0) {
            lines.push_back(m);
        }
    }
    return lines;
}

}  // namespace tarnwick::transfer_test
