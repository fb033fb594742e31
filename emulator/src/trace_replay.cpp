/*
 * Loads a recorded trace, one JSON object per line, into two lists, SOAP entries and file entries,
 * and answers requests by searching them. Recorded and live requests go through the same parser
 * and the same flattening into name and value pairs, so that they can be compared pair by pair.
 * Tokens are rewritten alike in answer bodies and file paths, so that a path taken from an answer
 * finds its file. The lists, their used marks and the misses are shared between requests and
 * guarded by one mutex.
 */
#include "trace_replay.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "dispatcher.h"
#include "mfpemu/error_codes.h"
#include "soap_request.h"

namespace mfpemu {

namespace {

using nlohmann::json;

// "<password-1>", "<token-2>", "<user-3>": a value the trace replaced.
bool is_placeholder(const std::string& value) {
    const auto dash = value.rfind('-');
    if (value.size() < 5 || value.front() != '<' || value.back() != '>' ||
        dash == std::string::npos || dash + 2 >= value.size() + 1) {
        return false;
    }
    // For "<password-1>" the size is 12 and the dash is at 9, so this takes 12 - 9 - 2 = 1
    // character from position 10: "1". "<ab->" leaves an empty number and is refused below.
    const std::string number = value.substr(dash + 1, value.size() - dash - 2);
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

// Names are flattened paths, so the test on the ending accepts an element such as "Job/JobID" as
// well as an attribute such as "Job@JobID".
bool is_job_number(const std::string& name) {
    return name.size() >= 5 && name.compare(name.size() - 5, 5, "JobID") == 0;
}

// The trace writes tokens as placeholders; the replay hands out paths that
// a client can ask for again.
std::string replayed(std::string text) {
    // Inside XML text the brackets are escaped, in a path they are plain, so both spellings are
    // replaced: "&lt;token-3&gt;" and "<token-3>" both become "replay-token-3".
    for (const char* from : {"&lt;token-", "<token-"}) {
        const std::string open(from);
        const std::string close = open[0] == '&' ? "&gt;" : ">";
        for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
            const auto end = text.find(close, at + open.size());
            if (end == std::string::npos) break;
            const std::string number = text.substr(at + open.size(), end - at - open.size());
            const std::string with = "replay-token-" + number;
            text.replace(at, end + close.size() - at, with);
            // The search goes on behind the inserted text, so a replacement is not scanned again.
            at += with.size();
        }
    }
    return text;
}

std::string unbase64(const std::string& text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) throw std::runtime_error("replay: a body_base64 that is no base64");
    // EVP_DecodeBlock counts padding as decoded zero bytes. "TQ==" returns 3 with two padding
    // signs, so one byte is kept.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// A body of the recorded size when the trace kept none, saying so in every line.
std::string marker_body(std::uint64_t size, const std::string& sha256) {
    const std::string line = "MFP-EMULATOR REPLAY: body not in the trace (sha256 " + sha256 + ")\n";
    std::string out;
    // The last append is cut to what is still missing, so the body has exactly the recorded size:
    // size 10 gives "MFP-EMULAT".
    out.reserve(static_cast<std::size_t>(size));
    while (out.size() < size) out.append(line, 0, static_cast<std::size_t>(size) - out.size());
    return out;
}

// A parent goes before its attributes, and those before its children, giving for example
// "BoxInfo", "BoxInfo@BoxNumber", "BoxInfo/BoxKind". matches relies on this fixed order. The
// recursion is bounded because parse_soap_request refuses parameters nested beyond kMaxParamDepth.
void flatten(const Param& param, const std::string& prefix,
             std::vector<std::pair<std::string, std::string>>& out) {
    const std::string name = prefix + param.local_name;
    out.emplace_back(name, param.value);
    for (const auto& [attribute, value] : param.attributes)
        out.emplace_back(name + "@" + attribute, value);
    for (const Param& child : param.children) flatten(child, name + "/", out);
}

std::string describe(const RequestRecord& request,
                     const std::vector<std::pair<std::string, std::string>>& params) {
    std::string text = request.parsed ? request.method : "(no method)";
    text += "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) text += ", ";
        // Secrets the client sends are not repeated in the log or the fault.
        const bool secret = params[i].first.find("Password") != std::string::npos;
        // The name is the whole path, so attributes and children of an element with "Password" in
        // its name are masked too.
        text += params[i].first + "=" + (secret ? "..." : params[i].second);
    }
    return text + ")";
}

}  // namespace

TraceReplay::TraceReplay(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("replay: cannot read " + path);
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        // Empty lines are counted though skipped, so the number in an error is the line's place in
        // the file.
        ++number;
        if (!line.empty()) add_line(line, number);
    }
}

void TraceReplay::add_line(const std::string& line, std::size_t number) {
    json entry;
    try {
        entry = json::parse(line);
    } catch (const json::exception& error) {
        throw std::runtime_error("replay: line " + std::to_string(number) +
                                 " is no JSON: " + error.what());
    }
    // An entry of a kind other than "soap" or "file" is passed over without an error.
    const std::string kind = entry.value("kind", "");
    Lock lock(mutex_);
    if (kind == "soap") {
        RequestRecord request;
        parse_soap_request(entry["request"].value("body", ""), request);
        // A recorded request that cannot be parsed has no method or parameters to match by, so it
        // is left out and not counted by soap_entries.
        if (!request.parsed) return;
        const json& response = entry["response"];
        SoapEntry soap{request.method, params_of(request),
                       Answer{response.value("status", 500),
                              response["headers"].value("Content-Type", "text/xml; charset=utf-8"),
                              replayed(response.value("body", ""))}};
        soap_.push_back(std::move(soap));
    } else if (kind == "file") {
        Answer answer{entry.value("status", 404), entry["headers"].value("Content-Type", ""), ""};
        if (entry.contains("body_base64")) {
            answer.body = unbase64(entry["body_base64"].get<std::string>());
        } else {
            answer.body =
                marker_body(entry.value("size", std::uint64_t{0}), entry.value("sha256", ""));
        }
        files_.push_back(FileEntry{replayed(entry.value("path", "")), std::move(answer)});
    }
}

TraceReplay::Params TraceReplay::params_of(const RequestRecord& request) {
    Params out;
    for (const Param& param : request.params) flatten(param, "", out);
    return out;
}

// Pairs are compared by position, so the same parameters in another order do not match. Wildcards
// count on the recorded side only: a placeholder sent by the client is an ordinary value.
bool TraceReplay::matches(const Params& recorded, const Params& asked) {
    if (recorded.size() != asked.size()) return false;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        if (recorded[i].first != asked[i].first) return false;
        const std::string& value = recorded[i].second;
        if (is_placeholder(value) || is_job_number(recorded[i].first)) continue;
        if (value != asked[i].second) return false;
    }
    return true;
}

TraceReplay::Answer TraceReplay::soap(const RequestRecord& request) {
    const Params asked = params_of(request);
    Lock lock(mutex_);
    // Takes the first unused match, while last remembers the latest match seen. With answers A and
    // B recorded for one request, three calls get A, B and B.
    SoapEntry* last = nullptr;
    for (SoapEntry& entry : soap_) {
        if (!request.parsed || entry.method != request.method || !matches(entry.params, asked)) {
            continue;
        }
        last = &entry;
        if (!entry.used) {
            entry.used = true;
            return entry.answer;
        }
    }
    if (last != nullptr) return last->answer;
    const std::string what = describe(request, asked);
    std::fprintf(stderr, "mfp-emulator: replay: not in the trace: %s\n", what.c_str());
    // The miss is kept in the masked form that describe made, the same text as in the log and the
    // fault.
    misses_.push_back(what);
    const Reply fault = fault_reply(kInvalidParameter, "replay: not in the trace: " + what);
    return Answer{fault.status, "text/xml; charset=utf-8", fault.body};
}

TraceReplay::Answer TraceReplay::file(const std::string& path) {
    Lock lock(mutex_);
    FileEntry* last = nullptr;
    for (FileEntry& entry : files_) {
        // The path must be equal as a whole, after the token rewriting done on loading; repeats
        // are then served as in soap().
        if (entry.path != path) continue;
        last = &entry;
        if (!entry.used) {
            entry.used = true;
            return entry.answer;
        }
    }
    if (last != nullptr) return last->answer;
    std::fprintf(stderr, "mfp-emulator: replay: not in the trace: GET %s\n", path.c_str());
    misses_.push_back("GET " + path);
    return Answer{404, "text/plain", "replay: not in the trace: GET " + path};
}

std::vector<std::string> TraceReplay::misses() const {
    Lock lock(mutex_);
    // Returns a copy made under the lock, since soap() and file() may append while the caller
    // reads.
    return misses_;
}

// Counts what was loaded; entries already used stay in the list and still count.
std::size_t TraceReplay::soap_entries() const {
    Lock lock(mutex_);
    return soap_.size();
}

std::size_t TraceReplay::file_entries() const {
    Lock lock(mutex_);
    return files_.size();
}

}  // namespace mfpemu
