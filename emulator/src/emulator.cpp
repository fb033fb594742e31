// The transport: the HTTP server, its thread, recording and misbehaviour.

#include "mfpemu/emulator.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "device_state.h"
#include "dispatcher.h"
#include "http_reply.h"
#include "service_description.h"
#include "soap_request.h"
#include "soap_response.h"
#include "state_keeper.h"
#include "tls_identity.h"

namespace mfpemu {

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";

bool is_loopback(const std::string& host) {
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    return (ntohl(addr.s_addr) >> 24) == 127;
}

EmulatorOptions loopback_only(EmulatorOptions options) {
    if (!is_loopback(options.host)) {
        throw std::runtime_error("mfpemu: host must be a loopback address: " + options.host);
    }
    return options;
}

// An https server when the emulator has an identity, plain http otherwise.
std::unique_ptr<httplib::Server> make_server(const TlsIdentity* identity) {
    if (identity == nullptr) return std::make_unique<httplib::Server>();
    auto server = std::make_unique<httplib::SSLServer>([identity](SSL_CTX& ctx) {
        return SSL_CTX_use_certificate(&ctx, identity->certificate()) == 1 &&
               SSL_CTX_use_PrivateKey(&ctx, identity->key()) == 1;
    });
    if (!server->is_valid()) throw std::runtime_error("mfpemu: cannot set up TLS");
    return server;
}

}  // namespace

struct Emulator::Impl {
    explicit Impl(EmulatorOptions o)
        : options(loopback_only(std::move(o))),
          identity(options.tls ? std::make_unique<TlsIdentity>(options.host) : nullptr),
          server_holder(make_server(identity.get())),
          server(*server_holder) {}

    EmulatorOptions options;
    Device device;
    Recorder recorder;
    MisbehaviourPlan plan;
    Dispatcher dispatcher{device};
    std::unique_ptr<TlsIdentity> identity;  // with options.tls
    std::unique_ptr<httplib::Server> server_holder;
    httplib::Server& server;
    std::thread thread;
    int port = -1;
    std::atomic<bool> listen_returned{false};
    std::atomic<std::size_t> answered{0};

    std::mutex stop_mutex;
    std::condition_variable stop_cv;
    bool stopping = false;  // guarded by stop_mutex

    Recorder file_recorder;
    MisbehaviourPlan file_plan;

    std::unique_ptr<StateKeeper> keeper;

    // Seeds the device or loads its state, as the options say.
    void prepare_device();

    static RequestRecord record_of(const httplib::Request& req);
    void serve(const httplib::Request& req, httplib::Response& res);
    void serve_file(const httplib::Request& req, httplib::Response& res);
    // The WSDL, for the device's namespace and this endpoint; no login, as
    // a description holds nothing of the device's data.
    void serve_description(httplib::Response& res) const;
    // Waits `delay`; false when stop cut the wait short.
    bool pause(std::chrono::milliseconds delay);
};

bool Emulator::Impl::pause(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    return !stop_cv.wait_for(lock, delay, [&] { return stopping; });
}

RequestRecord Emulator::Impl::record_of(const httplib::Request& req) {
    RequestRecord record;
    record.received_at = std::chrono::steady_clock::now();
    record.http_method = req.method;
    record.path = req.path;
    for (const auto& [name, value] : req.headers) record.headers.emplace_back(name, value);
    return record;
}

void Emulator::Impl::serve(const httplib::Request& req, httplib::Response& res) {
    RequestRecord record = record_of(req);
    record.has_soap_action = req.has_header("SOAPAction");
    record.soap_action = req.get_header_value("SOAPAction");
    record.content_type = req.get_header_value("Content-Type");
    record.body = req.body;
    parse_soap_request(req.body, record);
    std::optional<Misbehaviour> mis = plan.take(record.parsed ? record.method : std::string());
    recorder.add(record);

    if (mis && mis->kind == Misbehaviour::Kind::Delay) {
        if (!pause(mis->delay)) {
            res.status = 503;
            res.set_content("Stopping", "text/plain");
            ++answered;
            return;
        }
        mis.reset();  // then answer normally
    }
    if (mis && answer_instead(*mis, res)) {
        ++answered;
        return;
    }
    Reply reply = dispatcher.handle(record);
    keeper->after(record, reply.status, device);
    res.status = reply.status;
    send_text(res, kXmlType, std::move(reply.body), mis ? &*mis : nullptr);
    ++answered;
}

void Emulator::Impl::serve_description(httplib::Response& res) const {
    std::string endpoint = (identity ? "https://" : "http://") + options.host + ":" +
                           std::to_string(port) + "/SOAP/BoxService";
    res.status = 200;
    res.set_content(service_description(device.soap_namespace(), endpoint), kXmlType);
}

void Emulator::Impl::serve_file(const httplib::Request& req, httplib::Response& res) {
    RequestRecord record = record_of(req);
    std::optional<Misbehaviour> mis = file_plan.take(req.path);
    file_recorder.add(record);

    if (mis && mis->kind == Misbehaviour::Kind::Delay) {
        if (!pause(mis->delay)) {
            res.status = 503;
            res.set_content("Stopping", "text/plain");
            return;
        }
        mis.reset();
    }
    if (mis && answer_instead(*mis, res)) return;
    std::optional<PreparedFile> file;
    device.with_state([&](DeviceState& state) { file = state.jobs.serve(req.path); });
    if (!file) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
    }
    res.status = 200;
    auto content = std::make_shared<const PreparedFile>(std::move(*file));
    send_body(
        res, content->content_type(), content->size,
        [content](std::uint64_t offset, char* out, std::size_t n) {
            content->fill(offset, out, n);
        },
        mis ? &*mis : nullptr);
}

void Emulator::Impl::prepare_device() {
    keeper = std::make_unique<StateKeeper>(options.state_directory);
    if (keeper->enabled() && load_state(device, keeper->directory())) {
        if (options.demo) seed_demo_settings(device);
        return;
    }
    if (options.demo) seed_demo(device);
    seed_users(device, options.bulk_users);
    if (options.bulk_documents > 0 && !seed_documents(device, options.bulk_documents)) {
        throw std::runtime_error("mfpemu: cannot add the generated documents to user box " +
                                 std::string(kBulkBoxNumber));
    }
    keeper->save(device);
}

Emulator::Emulator(EmulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl& s = *impl_;
    s.prepare_device();
    // Idle keep-alive connections hold a pool thread; a short limit keeps stop quick.
    s.server.set_keep_alive_timeout(1);
    s.server.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this the body waits
    // for the client's delayed acknowledgement on a kept-alive connection.
    s.server.set_tcp_nodelay(true);
    // The library's default adds SO_REUSEPORT, with which a second emulator
    // on a port in use would bind it too and take half of its connections.
    s.server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.server.Post("/SOAP/BoxService",
                  [&s](const httplib::Request& req, httplib::Response& res) { s.serve(req, res); });
    s.server.Get("/SOAP/BoxService", [&s](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("wsdl")) {
            s.serve_description(res);
        } else {
            s.serve_file(req, res);
        }
    });
    s.server.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) {
        s.serve_file(req, res);
    });
    if (s.options.port == 0) {
        s.port = s.server.bind_to_any_port(s.options.host);
    } else if (s.server.bind_to_port(s.options.host, s.options.port)) {
        s.port = s.options.port;
    }
    if (s.port <= 0) {
        throw std::runtime_error("mfpemu: cannot bind " + s.options.host + ":" +
                                 std::to_string(s.options.port));
    }
    s.thread = std::thread([&s] {
        s.server.listen_after_bind();
        s.listen_returned = true;
    });
    // stop() is only effective once the accept loop runs; connections made
    // before then wait in the listen backlog.
    while (!s.server.is_running() && !s.listen_returned) std::this_thread::yield();
}

Emulator::~Emulator() { stop(); }

void Emulator::stop() {
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> lock(s.stop_mutex);
        if (s.stopping) return;
        s.stopping = true;
    }
    s.stop_cv.notify_all();
    s.server.stop();
    if (s.thread.joinable()) s.thread.join();
}

void Emulator::save_state() { impl_->keeper->save(impl_->device); }

int Emulator::port() const { return impl_->port; }
std::string Emulator::host() const { return impl_->options.host; }
std::string Emulator::address() const {
    return impl_->options.host + ":" + std::to_string(impl_->port);
}
std::string Emulator::endpoint() const { return scheme() + address() + "/SOAP/BoxService"; }

std::string Emulator::scheme() const { return impl_->identity ? "https://" : "http://"; }
std::string Emulator::tls_pin() const { return impl_->identity ? impl_->identity->pin() : ""; }
std::string Emulator::tls_certificate_pem() const {
    return impl_->identity ? impl_->identity->certificate_pem() : "";
}

Device& Emulator::device() { return impl_->device; }
Recorder& Emulator::recorder() { return impl_->recorder; }
MisbehaviourPlan& Emulator::misbehaviours() { return impl_->plan; }

void Emulator::arm(Misbehaviour m, int count) { impl_->plan.arm(std::move(m), count); }
std::vector<RequestRecord> Emulator::requests() const { return impl_->recorder.all(); }
std::size_t Emulator::request_count() const { return impl_->recorder.count(); }

std::optional<RequestRecord> Emulator::wait_for_request(std::size_t n,
                                                        std::chrono::milliseconds timeout) const {
    return impl_->recorder.wait_for(n, timeout);
}

std::size_t Emulator::answered_count() const { return impl_->answered; }

std::string Emulator::file_url(const std::string& path) const {
    return scheme() + address() + path;
}
Recorder& Emulator::file_recorder() { return impl_->file_recorder; }
MisbehaviourPlan& Emulator::file_misbehaviours() { return impl_->file_plan; }
void Emulator::arm_file(Misbehaviour m, int count) { impl_->file_plan.arm(std::move(m), count); }
std::vector<RequestRecord> Emulator::file_requests() const { return impl_->file_recorder.all(); }

}  // namespace mfpemu
