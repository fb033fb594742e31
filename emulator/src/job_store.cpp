#include "job_store.h"

#include <cctype>
#include <chrono>
#include <utility>

#include "random_token.h"

namespace mfpemu {

namespace {

constexpr const char kPrefix[] = "/download/";

// A document name made safe for a URL path: anything but letters, digits,
// '.', '-' and '_' becomes '_'.
std::string path_name(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        // Works byte by byte, so a two-byte UTF-8 letter becomes "__".
        if (u >= 0x80 || !(std::isalnum(u) || c == '.' || c == '-' || c == '_')) c = '_';
    }
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The returned reference holds only until the next start or clear. Without a token, the third job,
// for page 2 of "Report" as PDF, gets "/download/3/Report_2.pdf".
DownloadJob& JobStore::start(DownloadJob job, bool with_token) {
    job.id = static_cast<std::uint32_t>(jobs_.size() + 1);
    job.path = kPrefix + std::to_string(job.id) + "/";
    if (with_token) job.path += random_hex(16) + "/";
    job.path +=
        path_name(job.document) + "_" + std::to_string(job.page) + "." + lower(job.image_type);
    // Must come before push_back, while size() is still the new job's index and job.path has not
    // been moved away.
    by_path_[job.path] = jobs_.size();
    jobs_.push_back(std::move(job));
    return jobs_.back();
}

DownloadJob* JobStore::active(std::uint32_t id, const std::string& user) {
    if (id == 0 || id > jobs_.size()) return nullptr;
    DownloadJob& job = jobs_[id - 1];
    if (job.ended || (!job.owner.empty() && job.owner != user)) return nullptr;
    return &job;
}

const DownloadJob* JobStore::find(std::uint32_t id) const {
    if (id == 0 || id > jobs_.size()) return nullptr;
    return &jobs_[id - 1];
}

const std::string& JobStore::poll(DownloadJob& job) {
    static const std::string kFinish = "finish";
    ++job.polls;
    if (std::chrono::steady_clock::now() < job.ready_at) {
        job.status = "running";
        return job.status;
    }
    // The script's steps count from the first poll after the preparation.
    if (job.script_start == 0) job.script_start = job.polls;
    const std::size_t step = job.polls - job.script_start;
    if (job.script.empty()) {
        job.status = kFinish;
    } else {
        std::size_t i = step < job.script.size() ? step : job.script.size() - 1;
        job.status = job.script[i];
    }
    return job.status;
}

std::optional<PreparedFile> JobStore::serve(const std::string& path) {
    auto it = by_path_.find(path);
    if (it == by_path_.end()) return std::nullopt;
    DownloadJob& job = jobs_[it->second];
    if (job.ended || job.status != "finish") return std::nullopt;
    ++job.gets;
    return job.file;
}

}  // namespace mfpemu
