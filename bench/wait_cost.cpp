// What the library's own wait (SyncClient) costs beside a callback and bare
// libcurl, by answer size, in one run: medians of interleaved rounds, every
// figure a ratio to an anchor of the same round. For 3, 100, 1,000 and
// 10,000 users, one new connection per request, the device a canned-answer
// server in a child process (so that the CPU time counted is the client's):
//   - rate of SyncClient and of a callback over bare libcurl POST + parse;
//   - SyncClient's rate over the callback's;
//   - CPU time per call (the whole process: the waiting thread and the
//     worker) of SyncClient, the callback and bare libcurl;
//   - the floors beside them: the answer's bare parse and its memcpy, and a
//     raw socket round trip (connect, the POST's bytes, the answer read,
//     close) against the bare libcurl one.
//
//   bench_wait_cost [ROUNDS [spin]]           (default 15; Release build;
//       "spin": the waits spin as on an idle machine even when every CPU is
//       busy, to show what the spin costs there)
//   bench_wait_cost --trips USERS N [callback|bare]   N trips alone, for perf

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bare_curl_post.h"
#include "child_device.h"
#include "counting_callback.h"
#include "execution/cpu_load.h"
#include "tarnwick/client.h"

namespace {

using namespace tarnwick;
using tarnwick::bench::BareCurlPost;
using tarnwick::bench::ChildDevice;
using tarnwick::bench::CountingCallback;
using Clock = std::chrono::steady_clock;

constexpr const char* kNamespace = "urn:bench";

void fail(const char* what) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

void start_client(MfpSoapClient& client, const ChildDevice& device, Callback& callback) {
    client.set_server(device.address().c_str(), false);
    client.set_soap_namespace(kNamespace);
    client.set_callback(callback);
    client.start_service(1);
}

class SyncSide {
  public:
    explicit SyncSide(const ChildDevice& device) : sync_(client_) {
        start_client(client_, device, callback_);
    }
    ~SyncSide() { client_.stop_service(); }
    void trip() {
        std::unique_ptr<ResultInfo> result =
            sync_.call([](MfpSoapClient& c) { return c.service_user_get_list(); });
        if (!result || result->get_result_code() != RESULT_CODE_SUCCESS) fail("a sync call");
    }

  private:
    CountingCallback callback_;
    MfpSoapClient client_;
    SyncClient sync_;
};

class CallbackSide {
  public:
    explicit CallbackSide(const ChildDevice& device) { start_client(client_, device, callback_); }
    ~CallbackSide() { client_.stop_service(); }
    void trip() {
        client_.service_user_get_list();
        if (!callback_.wait_for(++sent_)) fail("a callback call");
    }

  private:
    CountingCallback callback_;
    MfpSoapClient client_;
    std::uint64_t sent_ = 0;
};

// The anchor: libcurl's POST of the client's envelope, parsed as the client
// parses (in place, pugixml).
class BareSide {
  public:
    explicit BareSide(const ChildDevice& device) : post_(device.endpoint(), kNamespace) {}
    void trip() {
        if (!post_.post()) fail("a bare POST");
        body_ = post_.answer();
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(&body_[0], body_.size())) fail("a bare parse");
    }
    const std::string& answer() const { return post_.answer(); }
    const std::string& envelope() const { return post_.envelope(); }

  private:
    BareCurlPost post_;
    std::string body_;
};

// A round trip with nothing but the socket: connect, send the POST, read the
// answer to its Content-Length, close.
class RawSocketSide {
  public:
    RawSocketSide(const ChildDevice& device, const std::string& envelope) {
        const std::string& address = device.address();
        const std::size_t colon = address.rfind(':');
        peer_.sin_family = AF_INET;
        peer_.sin_port = htons(static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1)));
        inet_pton(AF_INET, address.substr(0, colon).c_str(), &peer_.sin_addr);
        request_ = "POST /SOAP/BoxService HTTP/1.1\r\nHost: " + address +
                   "\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: getUserList\r\n"
                   "Content-Length: " +
                   std::to_string(envelope.size()) + "\r\n\r\n" + envelope;
        buffer_.resize(1 << 20);
    }
    void trip() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&peer_), sizeof peer_) != 0)
            fail("a raw connect");
        if (::send(fd, request_.data(), request_.size(), 0) !=
            static_cast<ssize_t>(request_.size()))
            fail("a raw send");
        std::size_t have = 0, want = 0;
        for (;;) {
            if (have == buffer_.size()) buffer_.resize(buffer_.size() * 2);
            const ssize_t n = ::recv(fd, &buffer_[have], buffer_.size() - have, 0);
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
            if (want == 0) want = whole_size(have);
            if (want != 0 && have >= want) break;
        }
        ::close(fd);
        if (want == 0 || have < want) fail("a raw answer");
    }

  private:
    // The whole answer's size once its header has come, else 0.
    std::size_t whole_size(std::size_t have) const {
        const char* end = static_cast<const char*>(memmem(buffer_.data(), have, "\r\n\r\n", 4));
        if (end == nullptr) return 0;
        const char* length = static_cast<const char*>(
            memmem(buffer_.data(), static_cast<std::size_t>(end - buffer_.data()),
                   "Content-Length: ", 16));
        if (length == nullptr) return 0;
        return static_cast<std::size_t>(end + 4 - buffer_.data()) +
               std::strtoul(length + 16, nullptr, 10);
    }

    sockaddr_in peer_{};
    std::string request_;
    std::string buffer_;
};

double process_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Sample {
    double seconds = 0;  // wall per trip
    double cpu = 0;      // process CPU per trip
};

template <typename Side>
Sample measure(Side& side, int trips) {
    const double cpu = process_cpu();
    const auto start = Clock::now();
    for (int i = 0; i < trips; ++i) side.trip();
    Sample s;
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count() / trips;
    s.cpu = (process_cpu() - cpu) / trips;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The time of `work` per call, over enough calls to be read.
template <typename Work>
double per_call(Work work, int calls) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) work();
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

void compare_size(int users, int rounds) {
    ChildDevice device(tarnwick::bench::user_list_answer(users));
    SyncSide sync(device);
    CallbackSide callback(device);
    BareSide bare(device);
    bare.trip();
    RawSocketSide raw(device, bare.envelope());
    const int trips = users <= 100 ? 200 : users <= 1000 ? 60 : 8;
    for (int i = 0; i < 2; ++i) {  // warm-up
        measure(sync, trips);
        measure(callback, trips);
        measure(bare, trips);
        measure(raw, trips);
    }
    std::vector<double> sync_rate, callback_rate, sync_vs_callback, raw_rate;
    std::vector<double> sync_cpu, callback_cpu, bare_cpu, parse_ratio, memcpy_ratio;
    const std::string answer = bare.answer();
    std::string copy(answer.size(), '\0');
    for (int r = 0; r < rounds; ++r) {
        const Sample s = measure(sync, trips);
        const Sample c = measure(callback, trips);
        const Sample b = measure(bare, trips);
        const Sample w = measure(raw, trips);
        sync_rate.push_back(b.seconds / s.seconds);
        callback_rate.push_back(b.seconds / c.seconds);
        sync_vs_callback.push_back(c.seconds / s.seconds);
        raw_rate.push_back(b.seconds / w.seconds);
        sync_cpu.push_back(s.cpu / b.cpu);
        callback_cpu.push_back(c.cpu / b.cpu);
        bare_cpu.push_back(b.cpu * 1e6);
        const double parse = per_call(
            [&] {
                copy = answer;
                pugi::xml_document doc;
                doc.load_buffer_inplace(&copy[0], copy.size());
            },
            trips);
        const double move =
            per_call([&] { std::memcpy(&copy[0], answer.data(), answer.size()); }, trips * 10);
        parse_ratio.push_back(parse / b.seconds);
        memcpy_ratio.push_back(move / b.seconds);
    }
    std::printf(
        "%6d users: rate vs bare libcurl + parse: SyncClient %.2fx, callback %.2fx; "
        "SyncClient vs callback %.2fx\n",
        users, median(sync_rate), median(callback_rate), median(sync_vs_callback));
    std::printf("              CPU per call vs bare (%.1f us): SyncClient %.2fx, callback %.2fx\n",
                median(bare_cpu), median(sync_cpu), median(callback_cpu));
    std::printf(
        "              floors: raw socket round trip %.2fx the bare one's rate; parse "
        "%.2f and memcpy %.3f of a bare trip\n",
        median(raw_rate), median(parse_ratio), median(memcpy_ratio));
    std::fflush(stdout);
}

void trips_alone(int users, int n, const std::string& side) {
    ChildDevice device(tarnwick::bench::user_list_answer(users));
    if (side == "callback") {
        CallbackSide s(device);
        for (int i = 0; i < n; ++i) s.trip();
    } else if (side == "bare") {
        BareSide s(device);
        for (int i = 0; i < n; ++i) s.trip();
    } else {
        SyncSide s(device);
        for (int i = 0; i < n; ++i) s.trip();
    }
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (argc > 3 && std::string(argv[1]) == "--trips") {
        trips_alone(std::atoi(argv[2]), std::atoi(argv[3]), argc > 4 ? argv[4] : "sync");
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const bool spin = argc > 2 && std::string(argv[2]) == "spin";
    if (spin) tarnwick::cpu_load::set_busy_for_test(0);
    std::printf(
        "rounds %d, interleaved; each figure the median of the rounds' ratios; CPUs %s\n", rounds,
        spin ? "taken as idle" : (tarnwick::cpu_load::busy() ? "busy now" : "not all busy now"));
    for (int users : {3, 100, 1000, 10000}) compare_size(users, rounds);
    curl_global_cleanup();
    return 0;
}
