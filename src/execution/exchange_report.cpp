/*
 * Times exchanges, hashes stored files and passes records to an observer. Both reporting functions
 * work inside guarded(), which turns an exception into a logged warning. A file record arrives
 * partly filled; ids and timing are added, then digest_file() reads the stored file in one pass,
 * and the observer is called last, even when that read failed.
 */
#include "execution/exchange_report.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <exception>
#include <memory>

#include "tarnwick/log.h"
#include "tarnwick/request.h"

namespace tarnwick {

ExchangeObserver::~ExchangeObserver() = default;

// The wall clock only dates the start; elapsed time comes from the steady clock, so setting the
// system time midway does not distort it.
ExchangeStopwatch::ExchangeStopwatch()
    : started_unix_ms_(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count()),
      started_(std::chrono::steady_clock::now()) {}

ExchangeTiming ExchangeStopwatch::timing() const {
    ExchangeTiming timing;
    timing.started_unix_ms = started_unix_ms_;
    timing.elapsed_us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - started_)
                            .count();
    return timing;
}

namespace exchange_report {

namespace {

template <typename Work>
void guarded(const char* what, Work work) {
    try {
        work();
    } catch (const std::exception& error) {
        LogManager::log().puts(Log::WARN, "ExchangeObserver::%s() threw: %s", what, error.what());
    } catch (...) {
        LogManager::log().puts(Log::WARN, "ExchangeObserver::%s() threw", what);
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

void soap(ExchangeObserver& observer, const SoapExchangeRecord& record) {
    guarded("soap_exchange", [&] { observer.soap_exchange(record); });
}

// After a failed read, size and body may hold partial data. sha256 is written only at the end, and
// body is appended to without being cleared.
bool digest_file(const std::string& path, std::string& sha256, std::uint64_t& size,
                 std::string* body) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return false;
    }
    std::array<char, 65536> block;
    size = 0;
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
        if (EVP_DigestUpdate(context.get(), block.data(), got) != 1) return false;
        if (body != nullptr) body->append(block.data(), got);
        size += got;
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
    if (std::ferror(file.get()) != 0) return false;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return false;
    static const char kHex[] = "0123456789abcdef";
    sha256.clear();
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0xA7 gives index 10, 'a', then index 7, '7'.
        sha256 += kHex[digest[i] >> 4];
        sha256 += kHex[digest[i] & 0xf];
    }
    return true;
}

void file(ExchangeObserver& observer, FileTransferRecord record, const RequestInfo& request,
          const std::string& local_path, const ExchangeStopwatch& watch) {
    guarded("file_transfer", [&] {
        record.service_id = request.get_service_id();
        record.request_id = request.get_req_id();
        // Taken before the file is read back, so hashing does not count as transfer time.
        record.timing = watch.timing();
        if (record.stored && !local_path.empty()) {
            const bool bodies = observer.wants_bodies();
            std::uint64_t size = 0;
            if (digest_file(local_path, record.sha256, size, bodies ? &record.body : nullptr)) {
                record.size = size;
                record.has_body = bodies;
            } else {
                // Drops bytes appended before the failure; size and has_body stay as the caller
                // set them.
                record.sha256.clear();
                record.body.clear();
            }
        }
        observer.file_transfer(record);
    });
}

}  // namespace exchange_report
}  // namespace tarnwick
