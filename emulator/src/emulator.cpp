// The transport: the HTTP server, its thread, recording and misbehaviour.

#include "mfpemu/emulator.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <stdexcept>
#include <thread>

#include "byte_range.h"
#include "connection_server.h"
#include "device_state.h"
#include "dispatcher.h"
#include "http_reply.h"
#include "service_description.h"
#include "soap_request.h"
#include "soap_response.h"
#include "state_keeper.h"
#include "tls_identity.h"
#include "trace_replay.h"

namespace mfpemu {

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";

ConnectionLimits limits_of(const EmulatorOptions& o) {
    ConnectionLimits limits;
    limits.max_body_bytes = o.max_body_bytes;
    limits.request_deadline = o.request_deadline;
    limits.max_connections = o.max_connections;
    return limits;
}

bool is_loopback(const std::string& host) {
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) == 1) return (ntohl(addr.s_addr) >> 24) == 127;
    in6_addr addr6{};
    return inet_pton(AF_INET6, host.c_str(), &addr6) == 1 && IN6_IS_ADDR_LOOPBACK(&addr6);
}

// "host:port", an IPv6 address in brackets.
std::string with_port(const std::string& host, int port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Runs while Impl's first member is initialised, so a refused host throws before a certificate, a
// server or a replay is made.
EmulatorOptions loopback_only(EmulatorOptions options) {
    if (!is_loopback(options.host)) {
        throw std::runtime_error("mfpemu: host must be a loopback address: " + options.host);
    }
    return options;
}

}  // namespace

// Members are built in the order they are declared, whatever the initialiser list says, and that
// order matters: options comes first because later members read it, device comes before the
// dispatcher that keeps a reference to it, and identity before the server that gets a bare pointer
// to it. Destruction runs the other way round, so the server goes before what it uses.
struct Emulator::Impl {
    explicit Impl(EmulatorOptions o)
        : options(loopback_only(std::move(o))),
          recorder(options.record),
          identity(options.tls ? std::make_unique<TlsIdentity>(options.host) : nullptr),
          server(limits_of(options), identity.get()),
          file_recorder(options.record),
          replay(options.replay_file.empty() ? nullptr
                                             : std::make_unique<TraceReplay>(options.replay_file)) {
    }

    EmulatorOptions options;
    Device device;
    Recorder recorder;
    MisbehaviourPlan plan;
    Dispatcher dispatcher{device};
    std::unique_ptr<TlsIdentity> identity;  // with options.tls
    ConnectionServer server;
    std::thread thread;
    int port = -1;
    // Ends the constructor's wait for the accept loop when listening returns without the server
    // ever being seen running.
    std::atomic<bool> listen_returned{false};
    // Counts SOAP requests only, and is raised when serve has filled in the response, which is
    // before the bytes go out.
    std::atomic<std::size_t> answered{0};

    // Guards stopping, which cuts delays short and makes a repeated stop() return at once.
    Mutex stop_mutex;
    std::condition_variable stop_cv;
    bool stopping MFPEMU_GUARDED_BY(stop_mutex) = false;

    // Files have a record and a plan of their own, so fetching one neither shows up in requests()
    // nor uses up a misbehaviour armed for a SOAP method.
    Recorder file_recorder;
    MisbehaviourPlan file_plan;

    // Set by prepare_device, which has to run before the server starts: serve and save_state use
    // the pointer without a check.
    std::unique_ptr<StateKeeper> keeper;
    std::unique_ptr<TraceReplay> replay;  // with options.replay_file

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
    Lock lock(stop_mutex);
    // The wait yields the predicate's value, true once stopping is set, hence the negation. A stop
    // that came before the wait ends it at once, and a spurious wakeup does not.
    return !lock.wait_for(stop_cv, delay, [&]() MFPEMU_REQUIRES(stop_mutex) { return stopping; });
}

RequestRecord Emulator::Impl::record_of(const httplib::Request& req) {
    RequestRecord record;
    record.received_at = std::chrono::steady_clock::now();
    record.http_method = req.method;
    record.path = req.path;
    for (const auto& [name, value] : req.headers) record.headers.emplace_back(name, value);
    return record;
}

// Every request is parsed, matched against the plan and recorded first. Then a delay may hold it,
// a misbehaviour may replace its answer, and otherwise the trace or the dispatcher answers it.
// Each way out raises answered once.
void Emulator::Impl::serve(const httplib::Request& req, httplib::Response& res) {
    RequestRecord record = record_of(req);
    record.has_soap_action = req.has_header("SOAPAction");
    record.soap_action = req.get_header_value("SOAPAction");
    record.content_type = req.get_header_value("Content-Type");
    record.body = req.body;
    parse_soap_request(req.body, record);
    // A request that did not parse is offered to the plan without a method name, so nothing the
    // parser left in the record is matched.
    std::optional<Misbehaviour> mis = plan.take(record.parsed ? record.method : std::string());
    // Recorded before any delay or answer, so wait_for_request can return while the answer is
    // still held back.
    recorder.add(record);

    if (mis && mis->kind == Misbehaviour::Kind::Delay) {
        // When stop ends the wait, the client gets 503 and the dispatcher is not reached, so the
        // request changes nothing on the device.
        if (!pause(mis->delay)) {
            res.status = 503;
            res.set_content("Stopping", "text/plain");
            ++answered;
            return;
        }
        mis.reset();  // then answer normally
    }
    // True means the response is already filled in. Otherwise the misbehaviour stays in mis and is
    // handed to send_text with the normal answer.
    if (mis && answer_instead(*mis, res)) {
        ++answered;
        return;
    }
    // A replay takes the answer from the trace alone: neither the dispatcher nor the keeper sees
    // the request.
    if (replay) {
        TraceReplay::Answer answer = replay->soap(record);
        res.status = answer.status;
        send_text(res, answer.content_type.empty() ? kXmlType : answer.content_type,
                  std::move(answer.body), mis ? &*mis : nullptr);
        ++answered;
        return;
    }
    Reply reply = dispatcher.handle(record);
    // Called before the response is filled in, with the status, so the keeper can tell a fault
    // from a success.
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

// Follows the same steps as serve, but matches misbehaviours by path and uses the files' own plan
// and recorder. What remains is then answered from the trace or from the file a job has prepared,
// whole or in part.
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
    if (replay) {
        TraceReplay::Answer answer = replay->file(req.path);
        res.status = answer.status;
        res.set_content(std::move(answer.body), answer.content_type.empty()
                                                    ? "application/octet-stream"
                                                    : answer.content_type);
        return;
    }
    std::optional<PreparedFile> file;
    // Only the lookup holds the device lock. The file is taken out of the callback, and its bytes
    // are made later without the lock.
    device.with_state([&](DeviceState& state) { file = state.jobs.serve(req.path); });
    if (!file) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
    }
    // Shared with the callback given to send_body, which the server runs after this function has
    // returned; a local object would be gone by then.
    auto content = std::make_shared<const PreparedFile>(std::move(*file));
    ByteRange range;
    // Under IgnoreRange the header is not read and range keeps its default, so the whole file goes
    // out with 200 and without Accept-Ranges.
    if (!mis || mis->kind != Misbehaviour::Kind::IgnoreRange) {
        res.set_header("Accept-Ranges", "bytes");
        if (req.has_header("Range"))
            range = ByteRange::of(req.get_header_value("Range"), content->size);
    }
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", range.content_range(content->size));
        res.set_content("Range Not Satisfiable", "text/plain");
        return;
    }
    std::uint64_t first = 0;
    std::uint64_t size = content->size;
    res.status = 200;
    if (range.kind == ByteRange::Kind::Part) {
        res.status = 206;
        res.set_header("Content-Range", range.content_range(content->size));
        // For "bytes=100-199" of a 1000-byte file, first is 100 and size is 100: the body is
        // counted from its own start, and first leads back to the place in the file.
        first = range.first;
        size = range.length();
    }
    // Damage changes bytes of the file, so every range of it carries the
    // same change.
    std::uint64_t damage_from = 0;
    std::uint64_t damage_to = 0;
    if (mis && mis->kind == Misbehaviour::Kind::Damage) {
        // A damage_at of 0 stands for the middle: in a 1000-byte file with a damage_length of 10,
        // bytes 500 to 509 change. The end is cut at the file's size, and a start beyond it leaves
        // an empty stretch, so nothing changes.
        damage_from = mis->damage_at != 0 ? mis->damage_at : content->size / 2;
        damage_to = std::min<std::uint64_t>(content->size, damage_from + mis->damage_length);
    }
    send_body(
        res, content->content_type(), size,
        [content, first, damage_from, damage_to](std::uint64_t offset, char* out, std::size_t n) {
            content->fill(first + offset, out, n);
            // Both at and p are places in the file. For a block of 64 bytes at 480 and damage from
            // 500 to 510, the loop changes out[20] to out[29]. The XOR flips every bit, so a
            // damaged byte always differs from the real one.
            const std::uint64_t at = first + offset;
            for (std::uint64_t p = std::max(at, damage_from); p < std::min(at + n, damage_to); ++p)
                out[p - at] = static_cast<char>(out[p - at] ^ 0xFF);
        },
        mis ? &*mis : nullptr);
}

// A saved state wins over seeding: once it is loaded, only the demo settings are applied again,
// and no bulk users or documents are added. A newly seeded device is handed to the keeper at once,
// before a request can change it.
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

// The order is the device's state, socket options and routes, binding, then the thread. No request
// can therefore meet an unprepared device, and a failed bind throws before there is a thread to
// join.
Emulator::Emulator(EmulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl& s = *impl_;
    s.prepare_device();
    // Headers and body go out in separate writes; without this the body waits
    // for the client's delayed acknowledgement on a kept-alive connection.
    s.server.set_tcp_nodelay(true);
    // The library's default adds SO_REUSEPORT, with which a second emulator
    // on a port in use would bind it too and take half of its connections.
    s.server.set_socket_options([](socket_t sock) {
        // Lets a restarted emulator bind its port again while old connections on it are still in
        // TIME_WAIT.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // cpp-httplib would cut every answer to a request's Range itself, whatever
    // its status; the file server answers Range on its own terms.
    s.server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The library's own Request object, not const: it is handed on as const only.
        const_cast<httplib::Request&>(req).ranges.clear();
        // Routing goes on to the handlers below. Only the parsed ranges were cleared; the Range
        // header is still there for serve_file to read.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.server.Post("/SOAP/BoxService",
                  [&s](const httplib::Request& req, httplib::Response& res) { s.serve(req, res); });
    s.server.Get("/SOAP/BoxService", [&s](const httplib::Request& req, httplib::Response& res) {
        // The description is neither recorded nor open to misbehaviour. Any other GET on this path
        // is treated as a request for a file.
        if (req.has_param("wsdl")) {
            s.serve_description(res);
        } else {
            s.serve_file(req, res);
        }
    });
    // Patterns are tried in the order they were added, so this catch-all has to come after the
    // service path, or the WSDL would be looked up as a file.
    s.server.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) {
        s.serve_file(req, res);
    });
    // Port 0 lets the system choose a free port, which port() and address() then report.
    if (s.options.port == 0) {
        s.port = s.server.bind_to_any_port(s.options.host);
    } else if (s.server.bind_to_port(s.options.host, s.options.port)) {
        s.port = s.options.port;
    }
    // The port is still -1 when bind_to_port failed, and bind_to_any_port reports failure with a
    // negative number, so one test covers both.
    if (s.port <= 0) {
        throw std::runtime_error("mfpemu: cannot bind " +
                                 with_port(s.options.host, s.options.port));
    }
    s.server.widen_backlog();
    s.thread = std::thread([&s] {
        s.server.listen_after_bind();
        s.listen_returned = true;
    });
    // stop() is only effective once the accept loop runs; connections made
    // before then wait in the listen backlog.
    while (!s.server.is_running() && !s.listen_returned) std::this_thread::yield();
}

Emulator::~Emulator() { stop(); }

// Sleeping delays are woken first so that their 503 can still go out, then the server is stopped,
// and the thread is joined last, since it ends only when listening returns. After an explicit
// stop, the destructor's call finds stopping set and does nothing.
void Emulator::stop() {
    Impl& s = *impl_;
    {
        Lock lock(s.stop_mutex);
        if (s.stopping) return;
        // Set under the mutex, so a pause that has just tested the flag cannot miss the
        // notification that follows.
        s.stopping = true;
    }
    s.stop_cv.notify_all();
    // Time for an answer under way (a delay ended with 503) to go out.
    s.server.stop_all(std::chrono::milliseconds(50));
    if (s.thread.joinable()) s.thread.join();
}

void Emulator::save_state() { impl_->keeper->save(impl_->device); }

int Emulator::port() const { return impl_->port; }
std::string Emulator::host() const { return impl_->options.host; }
std::string Emulator::address() const { return with_port(impl_->options.host, impl_->port); }
std::string Emulator::endpoint() const { return scheme() + address() + "/SOAP/BoxService"; }

std::string Emulator::scheme() const { return impl_->identity ? "https://" : "http://"; }
std::string Emulator::tls_pin() const { return impl_->identity ? impl_->identity->pin() : ""; }
std::string Emulator::tls_certificate_pem() const {
    return impl_->identity ? impl_->identity->certificate_pem() : "";
}

// The references handed out here and below point into Impl and are valid only while the Emulator
// lives.
Device& Emulator::device() { return impl_->device; }
Recorder& Emulator::recorder() { return impl_->recorder; }
MisbehaviourPlan& Emulator::misbehaviours() { return impl_->plan; }

void Emulator::arm(Misbehaviour m, int count) { impl_->plan.arm(std::move(m), count); }
std::vector<RequestRecord> Emulator::requests() const { return impl_->recorder.all(); }
std::size_t Emulator::request_count() const { return impl_->recorder.count(); }

// A result says that the request has arrived, not that it was answered; answered_count tells the
// latter.
std::optional<RequestRecord> Emulator::wait_for_request(std::size_t n,
                                                        std::chrono::milliseconds timeout) const {
    return impl_->recorder.wait_for(n, timeout);
}

std::size_t Emulator::answered_count() const { return impl_->answered; }

// The path is appended as it is, so it has to begin with a slash.
std::string Emulator::file_url(const std::string& path) const {
    return scheme() + address() + path;
}
Recorder& Emulator::file_recorder() { return impl_->file_recorder; }
MisbehaviourPlan& Emulator::file_misbehaviours() { return impl_->file_plan; }
void Emulator::arm_file(Misbehaviour m, int count) { impl_->file_plan.arm(std::move(m), count); }
std::vector<RequestRecord> Emulator::file_requests() const { return impl_->file_recorder.all(); }

}  // namespace mfpemu
