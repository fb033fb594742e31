// Whole round trips through the client (queue, worker, exchange over
// loopback, reading, delivery) beside bare libcurl and a bare pugixml parse
// of the same answer, in interleaved rounds, medians of each round's ratio,
// one run:
//   - a 10,000-user answer, one connection per request, default log;
//   - the client's side through the library's own wait (SyncClient) and
//     through a callback that wakes the application's thread;
//   - heap allocations per small (3-user) round trip, client and bare;
//   - small round trips with keep-alive beside bare libcurl on a kept
//     connection: an application thread waiting for each result, and each
//     next request queued from the callback (the library's own cost, without
//     the wake-up of the application's thread).
// The devices are canned-answer servers in child processes, so that the
// allocation count holds the client's own and no server's.
//
// Usage: bench_read_round_trip [rounds]
//        bench_read_round_trip --trips N [callback]   N client trips of the
//                                          10,000-user answer alone (through
//                                          the wait, or a callback), for strace
//        bench_read_round_trip --small-trips N  N new-connection 3-user trips,
//                                          client then bare, for a profiler
//        bench_read_round_trip --kept-trips N   N kept-connection 3-user trips,
//                                          client then bare, for a profiler

#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "child_device.h"
#include "counting_callback.h"
#include "execution/soap_connector.h"
#include "execution/worker_spin.h"
#include "support/keep_alive_server.h"
#include "support/malloc_counter.h"
#include "tarnwick/client.h"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

using tarnwick::bench::ChildDevice;
using tarnwick::bench::user_list_answer;

using tarnwick::bench::CountingCallback;

// A client of the device with one worker, results to the callback.
void start_client(MfpSoapClient& client, const ChildDevice& device, Callback& callback,
                  bool keep_alive) {
    client.set_server(device.address().c_str(), false);
    client.set_soap_namespace("urn:bench");
    client.set_callback(callback);
    client.set_keep_alive(keep_alive);
    client.start_service(1);
}

class Client {
  public:
    Client(const ChildDevice& device, bool keep_alive) {
        start_client(client_, device, callback_, keep_alive);
    }
    ~Client() { client_.stop_service(); }
    void round_trip() {
        client_.service_user_get_list();
        if (!callback_.wait_for(++sent_)) {
            std::fprintf(stderr, "a request failed\n");
            std::exit(1);
        }
    }
    void trips(int n) {
        for (int i = 0; i < n; ++i) round_trip();
    }

  private:
    CountingCallback callback_;
    MfpSoapClient client_;
    std::uint64_t sent_ = 0;
};

// The same trips through the library's own wait: the application's thread
// makes each request and waits for its result with SyncClient.
class SyncSide {
  public:
    SyncSide(const ChildDevice& device, bool keep_alive) : sync_(client_) {
        start_client(client_, device, callback_, keep_alive);
    }
    ~SyncSide() { client_.stop_service(); }
    void round_trip() {
        std::unique_ptr<ResultInfo> result =
            sync_.call([](MfpSoapClient& c) { return c.service_user_get_list(); });
        if (!result || result->get_result_code() != RESULT_CODE_SUCCESS) {
            std::fprintf(stderr, "a request failed\n");
            std::exit(1);
        }
    }
    void trips(int n) {
        for (int i = 0; i < n; ++i) round_trip();
    }

  private:
    CountingCallback callback_;  // receives nothing: every result is waited for
    MfpSoapClient client_;
    SyncClient sync_;
};

// Trips through the wait with libcurl's receive buffer set to one size while
// they run, to compare sizes in interleaved rounds.
class BufferSide {
  public:
    BufferSide(const ChildDevice& device, long bytes) : side_(device, false), bytes_(bytes) {}
    void trips(int n) {
        SoapConnector::set_receive_buffer_bytes(bytes_);
        side_.trips(n);
        SoapConnector::set_receive_buffer_bytes(SoapConnector::DEFAULT_RECEIVE_BUFFER_BYTES);
    }

  private:
    SyncSide side_;
    long bytes_;
};

// Trips through the wait with the waiting thread's spin set to one length
// while they run, to compare lengths in interleaved rounds.
class SpinSide {
  public:
    SpinSide(const ChildDevice& device, bool keep_alive, int usec)
        : side_(device, keep_alive), usec_(usec) {}
    void trips(int n) {
        tarnwick::worker_spin::set_wait_spin_usec(usec_);
        side_.trips(n);
        tarnwick::worker_spin::set_wait_spin_usec(tarnwick::worker_spin::kDefaultWaitSpinUsec);
    }

  private:
    SyncSide side_;
    int usec_;
};

// The same trips, each next request queued from the callback of the one
// before: still one request at a time, but no application thread is woken in
// between, so the figure is the library's own cost per trip.
class ChainedClient {
  public:
    ChainedClient(const ChildDevice& device, bool keep_alive) : callback_(client_) {
        start_client(client_, device, callback_, keep_alive);
    }
    ~ChainedClient() { client_.stop_service(); }
    void trips(int n) {
        callback_.start(n);
        if (!callback_.wait()) {
            std::fprintf(stderr, "a request failed\n");
            std::exit(1);
        }
    }

  private:
    class Chain : public Callback {
      public:
        explicit Chain(MfpSoapClient& client) : client_(client) {}
        void start(int n) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                left_ = n;
            }
            client_.service_user_get_list();
        }
        void operator()(ResultInfo& result) const override {
            const bool failed = result.get_result_code() != RESULT_CODE_SUCCESS;
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = failed_ || failed;
            if (--left_ > 0 && !failed_) {
                client_.service_user_get_list();
            } else {
                done_.notify_one();
            }
        }
        bool wait() const {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return left_ <= 0 || failed_; });
            return !failed_;
        }

      private:
        MfpSoapClient& client_;
        mutable std::mutex mutex_;
        mutable std::condition_variable done_;
        mutable int left_ = 0;
        mutable bool failed_ = false;
    };
    MfpSoapClient client_;
    Chain callback_;
};

size_t append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A bare POST of the client's envelope and a parse of the answer.
class BareCurl {
  public:
    BareCurl(const ChildDevice& device, bool keep_alive) : endpoint_(device.endpoint()) {
        curl_ = curl_easy_init();
        headers_ = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
        headers_ = curl_slist_append(headers_, "SOAPAction: getUserList");
        curl_easy_setopt(curl_, CURLOPT_URL, endpoint_.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, kEnvelope);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, append);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
        curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, keep_alive ? 0L : 1L);
        curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    }
    ~BareCurl() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    void round_trip() {
        body_.clear();
        if (curl_easy_perform(curl_) != CURLE_OK) std::abort();
        // Parsed as the client parses: in its buffer, with the client's options.
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(&body_[0], body_.size(),
                                     pugi::parse_default | pugi::parse_comments)) {
            std::abort();
        }
    }
    void trips(int n) {
        for (int i = 0; i < n; ++i) round_trip();
    }

  private:
    static constexpr const char* kEnvelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<m:getUserList xmlns:m=\"urn:bench\"><UserName></UserName><UserPassword></UserPassword>"
        "</m:getUserList></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    std::string endpoint_;
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string body_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Side>
double seconds_per_trip(Side& side, int trips) {
    const auto start = Clock::now();
    side.trips(trips);
    return std::chrono::duration<double>(Clock::now() - start).count() / trips;
}

template <typename Side>
double allocations_per_trip(Side& side, int trips) {
    const long before = tarnwick::testing::malloc_count();
    side.trips(trips);
    return static_cast<double>(tarnwick::testing::malloc_count() - before) / trips;
}

// Client and bare side by side: rounds of `trips` each, interleaved; the
// ratio is the client's rate over the bare rate, the median of each round's
// (the machine's speed changes from one second to the next).
template <typename A, typename B>
void compare(const char* name, A& client, B& bare, int rounds, int trips) {
    for (int i = 0; i < 2; ++i) {  // warm-up
        seconds_per_trip(client, trips);
        seconds_per_trip(bare, trips);
    }
    std::vector<double> c, b;
    for (int i = 0; i < rounds; ++i) {
        c.push_back(seconds_per_trip(client, trips));
        b.push_back(seconds_per_trip(bare, trips));
    }
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) ratios.push_back(b[i] / c[i]);
    std::printf("%-36s client %9.1f us  bare %9.1f us  rate ratio %.2fx\n", name, median(c) * 1e6,
                median(b) * 1e6, median(ratios));
}

// Small trips alone, through the wait and then bare, for a profiler.
void small_trips_alone(bool keep_alive, int trips) {
    ChildDevice small(user_list_answer(3));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        SyncSide client(small, keep_alive);
        client.trips(trips);
    }
    {
        BareCurl bare(small, keep_alive);
        bare.trips(trips);
    }
    curl_global_cleanup();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--kept-trips") {
        small_trips_alone(true, std::atoi(argv[2]));
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--trips") {
        ChildDevice big(user_list_answer(10000));
        if (argc > 3 && std::string(argv[3]) == "callback") {
            Client client(big, false);
            for (int i = std::atoi(argv[2]); i > 0; --i) client.round_trip();
        } else {
            SyncSide client(big, false);
            for (int i = std::atoi(argv[2]); i > 0; --i) client.round_trip();
        }
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--small-trips") {
        small_trips_alone(false, std::atoi(argv[2]));
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // Both devices start before any thread of this process.
    ChildDevice big(user_list_answer(10000));
    ChildDevice small(user_list_answer(3));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::printf(
        "rounds %d (interleaved; ratios are medians of each round's); log enabled at FINE, no "
        "stream\n",
        rounds);
    {
        SyncSide client(big, false);
        BareCurl bare(big, false);
        compare("10,000 users, new conn., wait", client, bare, rounds, 3);
    }
    {
        Client client(big, false);
        BareCurl bare(big, false);
        compare("10,000 users, new conn., callback", client, bare, rounds, 3);
    }
    // The connector's receive buffer against libcurl's default of 16 KiB.
    for (long bytes : {64L * 1024, SoapConnector::DEFAULT_RECEIVE_BUFFER_BYTES, 1024L * 1024}) {
        BufferSide larger(big, bytes);
        BufferSide standard(big, 16 * 1024);
        const std::string name = "10,000 users, buffer " + std::to_string(bytes / 1024) + "K/16K";
        compare(name.c_str(), larger, standard, rounds, 3);
    }
    {
        SyncSide client(small, false);
        BareCurl bare(small, false);
        compare("3 users, new connection, wait", client, bare, rounds, 100);
        std::printf("%-36s client %9.1f       bare %9.1f\n", "allocations per 3-user trip",
                    allocations_per_trip(client, 200), allocations_per_trip(bare, 200));
    }
    {
        Client client(small, false);
        BareCurl bare(small, false);
        compare("3 users, new connection, callback", client, bare, rounds, 100);
    }
    {
        SyncSide client(small, true);
        BareCurl bare(small, true);
        compare("3 users, kept connection, wait", client, bare, rounds, 100);
        std::printf("%-36s client %9.1f       bare %9.1f\n", "allocations per kept trip",
                    allocations_per_trip(client, 200), allocations_per_trip(bare, 200));
    }
    {
        Client client(small, true);
        BareCurl bare(small, true);
        compare("3 users, kept connection, callback", client, bare, rounds, 100);
    }
    // The waiting thread's spin against none (a futex wait at once).
    for (int usec : {50, 200, tarnwick::worker_spin::kDefaultWaitSpinUsec}) {
        SpinSide spinning(small, true, usec);
        SpinSide sleeping(small, true, 0);
        const std::string name = "3 users, kept, spin " + std::to_string(usec) + "/0 us";
        compare(name.c_str(), spinning, sleeping, rounds, 100);
    }
    {
        ChainedClient client(small, true);
        BareCurl bare(small, true);
        compare("3 users, kept, chained", client, bare, rounds, 100);
    }
    curl_global_cleanup();
    return 0;
}
