/*
 * Turns the events of a sync into output lines, either plain text or one JSON object per line, and
 * passes stored and failed documents on to the metrics. Everything printed goes through write(),
 * which holds the lock for a whole line, so lines from several jobs do not mix. Quiet mode
 * silences text output except for failed documents; it has no effect on JSON.
 */
#include "sync/sync_report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace mfpbox::sync {

namespace {

using Json = nlohmann::ordered_json;

// The device's names as people see them: control bytes shown as \xHH so
// that none reaches the terminal raw.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below as
        // control bytes. The cast keeps UTF-8 names readable, while 0x1B becomes \x1b.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// By default dump() throws on invalid UTF-8, which a device's name may contain; here such bytes
// are replaced instead.
std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The bytes of a stored file, or of a folder of pages.
std::uint64_t stored_bytes(const std::string& path) {
    std::error_code failed;
    if (!std::filesystem::is_directory(path, failed)) {
        const auto size = std::filesystem::file_size(path, failed);
        return failed ? 0 : size;
    }
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path, failed)) {
        const auto size = entry.is_regular_file(failed) ? entry.file_size(failed) : 0;
        if (!failed) total += size;
    }
    return total;
}

}  // namespace

// Flushed line by line, so a reader of a pipe sees each event at once. While a progress line is
// shown, it does the printing, so that the text lands above it.
void SyncReport::write(const std::string& text) {
    tarnwick::LockGuard guard(lock_);
    const auto print = [&] {
        out_ << text << '\n';
        out_.flush();
    };
    if (progress_ != nullptr) return progress_->print_above(print);
    print();
}

// Metrics and progress come before the tests that may drop the line, so a document that is not
// printed still counts in both.
void SyncReport::document(const DocumentLine& line) {
    if (metrics_ != nullptr && std::strcmp(line.status, "new") == 0) {
        metrics_->stored(device_, line.box, stored_bytes(line.path));
    } else if (metrics_ != nullptr && std::strcmp(line.status, "failed") == 0) {
        metrics_->failed(device_, line.box);
    }
    if (progress_ != nullptr) progress_->document_done();
    if (quiet_ && !json_ && std::strcmp(line.status, "failed") != 0) return;
    const bool skipped = std::strcmp(line.status, "skipped") == 0;
    // A watch says a skipped document only when it did something to it, or
    // once why it kept one on the device.
    if (skipped && !show_skipped_ && !line.removed && !first_time(line)) return;
    if (json_) {
        // The optional keys are left out when there is nothing to say, while removed is always
        // written, true or false.
        Json j{{"status", line.status}, {"box", line.box}, {"document_name", line.name}};
        if (!line.path.empty()) j["path"] = line.path;
        if (line.pages > 0) j["pages"] = line.pages;
        j["removed"] = line.removed;
        if (!line.reason.empty()) j["reason"] = line.reason;
        return write(dumped(j));
    }
    std::string text = std::string(line.status) + " " + line.box + " " + shown(line.name);
    // For failed and gone the reason takes the place of the path. Otherwise it comes last, as in
    // "would store BOX NAME: PATH (1 page); then removed from the device".
    if (std::strcmp(line.status, "failed") == 0 || std::strcmp(line.status, "gone") == 0) {
        text += ": " + shown(line.reason);
    } else if (!line.path.empty()) {
        const bool before = skipped || std::strcmp(line.status, "would remove") == 0;
        text += (before ? ": stored before as " : ": ") + shown(line.path);
        if (line.pages > 0 && !before) {
            text += " (" + std::to_string(line.pages) + (line.pages == 1 ? " page)" : " pages)");
        }
    }
    if (line.removed) text += "; removed from the device";
    if (!line.reason.empty() && std::strcmp(line.status, "failed") != 0 &&
        std::strcmp(line.status, "gone") != 0) {
        text += "; " + shown(line.reason);
    }
    write(text);
}

// A line without a reason is never a first time, so a plain skip stays silent. The zero bytes keep
// the parts apart: box "a" with name "bc" differs from "ab" with "c". The lock is released on
// return, before write() takes it again.
bool SyncReport::first_time(const DocumentLine& line) {
    if (line.reason.empty()) return false;
    tarnwick::LockGuard guard(lock_);
    return said_.insert(line.box + '\0' + line.name + '\0' + line.reason).second;
}

void SyncReport::note(const std::string& text) {
    if (quiet_ && !json_) return;
    if (json_) return write(dumped(Json{{"note", text}}));
    write(shown(text));
}

void SyncReport::summary(const PassTotals& t) {
    if (quiet_ && !json_) return;
    if (json_) {
        return write(dumped(Json{{"summary",
                                  {{"new", t.fetched},
                                   {"skipped", t.skipped},
                                   {"failed", t.failed},
                                   {"removed", t.removed},
                                   {"gone", t.gone}}}}));
    }
    // Gone documents are rare: said only when there were some.
    write("summary: " + std::to_string(t.fetched) + " new, " + std::to_string(t.skipped) +
          " skipped, " + std::to_string(t.failed) + " failed, " + std::to_string(t.removed) +
          " removed" + (t.gone > 0 ? ", " + std::to_string(t.gone) + " gone" : ""));
}

// Failed and gone are left out because a preview counts neither. A document to be stored and then
// removed appears in both to_store and to_remove.
void SyncReport::dry_run_summary(const PassTotals& t) {
    if (quiet_ && !json_) return;
    if (json_) {
        return write(dumped(Json{{"summary",
                                  {{"dry_run", true},
                                   {"to_store", t.fetched},
                                   {"skipped", t.skipped},
                                   {"to_remove", t.removed}}}}));
    }
    write("summary (dry run): " + std::to_string(t.fetched) + " to store, " +
          std::to_string(t.skipped) + " skipped, " + std::to_string(t.removed) +
          " to remove; nothing was stored, removed or recorded");
}

}  // namespace mfpbox::sync
