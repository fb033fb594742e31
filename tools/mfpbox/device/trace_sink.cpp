/*
 * Turns each exchange into one line of JSON in a file that is opened once and kept by descriptor.
 * soap_exchange() and file_transfer() build the record, pass texts through the shared redactor and
 * hand the line to write_line(), which counts bytes and decides when the trace ends. One mutex is
 * held from the first redaction to the write, so lines from several threads do not mix and
 * placeholder numbers stay consistent. Once full_ is set it is not cleared, and later records
 * return at once.
 */
#include "device/trace_sink.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "base/exit_code.h"
#include "tarnwick/version.h"

namespace mfpbox {

namespace {

using nlohmann::json;

// gmtime_r fills a local struct, so threads do not share a result. With a four-digit year the text
// takes 20 characters and its terminator, well within the 32.
std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Four characters for every three bytes begun, plus one for the terminator EVP_EncodeBlock writes.
// Five bytes reserve 4 * 2 + 1 = 9; the call returns 8, and the resize drops the terminator.
std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// A new file, or an existing regular one emptied; never a link's target.
int open_trace(const std::string& path) {
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link, and
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const std::string reason =
            errno == ELOOP ? "it is a symbolic link" : std::string(std::strerror(errno));
        throw CommandError(EXIT_USAGE, "cannot write the trace " + path + ": " + reason);
    }
    struct stat info {};
    // The checks use the descriptor, so they concern the very file that was opened. The mode given
    // to open counts only for a file it creates; fchmod narrows one that already existed.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        throw CommandError(EXIT_USAGE,
                           "cannot write the trace " + path + ": not a regular file of this user");
    }
    return fd;
}

json timing(const tarnwick::ExchangeTiming& t) {
    return {{"started_ms", t.started_unix_ms}, {"elapsed_us", t.elapsed_us}};
}

}  // namespace

TraceSink::TraceSink(const TraceOptions& options, const std::string& device)
    : bodies_(options.bodies),
      max_bytes_(options.max_bytes),
      fd_(open_trace(options.file)),
      redactor_(options.anonymise) {
    const json first = {{"trace", "mfpbox"},
                        {"format", 1},
                        {"tool_version", TARNWICK_VERSION_STRING},
                        {"library_version", tarnwick::version()},
                        {"device", device},
                        {"date", utc_now()},
                        {"bodies", options.bodies},
                        {"anonymised", options.anonymise}};
    // write_line() requires the mutex, so it is taken even though the object is still being built.
    Lock lock(mutex_);
    write_line(first.dump());
}

TraceSink::~TraceSink() {
    if (fd_ >= 0) ::close(fd_);
}

void TraceSink::add_secret(const std::string& value) {
    Lock lock(mutex_);
    redactor_.add_secret(value);
}

void TraceSink::add_user(const std::string& name) {
    Lock lock(mutex_);
    redactor_.add_user(name);
}

std::uint64_t TraceSink::written() const {
    Lock lock(mutex_);
    return written_;
}

void TraceSink::soap_exchange(const tarnwick::SoapExchangeRecord& r) {
    Lock lock(mutex_);
    if (full_) return;
    json line = {{"kind", "soap"},
                 {"service", r.service_id},
                 {"request_id", r.request_id},
                 {"endpoint", redactor_.plain(r.endpoint)},
                 {"operation", r.soap_action},
                 {"timing", timing(r.timing)}};
    // Content-Length is the size of the request before redaction, so it can differ from the length
    // of the body written beside it. The request goes through the redactor before the answer, so a
    // password learned from it is replaced in the answer too.
    line["request"] = {{"headers",
                        {{"Content-Type", r.request_content_type},
                         {"SOAPAction", r.soap_action},
                         {"Content-Length", std::to_string(r.request.size())}}},
                       {"body", redactor_.xml(r.request)}};
    line["response"] = {
        {"status", r.http_status},
        {"headers", {{"Content-Type", r.content_type}, {"Content-Length", r.content_length}}},
        {"body", redactor_.xml(r.answer)}};
    if (!r.error.empty()) line["error"] = redactor_.plain(r.error);
    // An indent of -1 keeps the record on one line, as line breaks inside strings are escaped. The
    // replace handler turns invalid UTF-8 into U+FFFD, where the default handler would throw.
    write_line(line.dump(-1, ' ', false, json::error_handler_t::replace));
}

void TraceSink::file_transfer(const tarnwick::FileTransferRecord& r) {
    Lock lock(mutex_);
    if (full_) return;
    json line = {
        {"kind", "file"},
        {"service", r.service_id},
        {"request_id", r.request_id},
        {"path", redactor_.plain(r.path)},
        {"status", r.http_status},
        {"headers", {{"Content-Type", r.content_type}, {"Content-Length", r.content_length}}},
        {"size", r.size},
        {"sha256", r.sha256},
        {"stored", r.stored},
        {"timing", timing(r.timing)}};
    // JSON strings have to be valid UTF-8, which the bytes of a file need not be.
    if (r.has_body) line["body_base64"] = base64(r.body);
    if (!r.error.empty()) line["error"] = redactor_.plain(r.error);
    write_line(line.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A line is accepted only if the 50 bytes of kFull still fit behind it. With a limit of 1000 and
// 900 written, a text of 50 bytes passes, while one of 51 is dropped and kFull is written in its
// place. A limit of 0 means none.
void TraceSink::write_line(const std::string& line) {
    static const std::string kFull = "{\"kind\":\"truncated\",\"reason\":\"--trace-max-bytes\"}\n";
    std::string text = line + "\n";
    if (max_bytes_ != 0 && written_ + text.size() + kFull.size() > max_bytes_) {
        full_ = true;
        text = kFull;
        // Can only be true for the first line, under a limit too small even for kFull; every
        // accepted line has left room for it.
        if (written_ + text.size() > max_bytes_) return;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done; a call interrupted
        // by a signal is repeated.
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            full_ = true;  // a disk that is full ends the trace, not the command
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += text.size();
}

}  // namespace mfpbox
