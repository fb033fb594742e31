#include "serve/download_jobs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "serve/page_joiner.h"

namespace mfpbox::serve {

namespace {

// Finished jobs kept, with their files, for the page to fetch.
constexpr std::size_t kKeptJobs = 16;

const char* extension_of(tarnwick::IMAGE_TYPE type) {
    switch (type) {
        case tarnwick::IMAGE_TYPE_PDF:
            return "pdf";
        case tarnwick::IMAGE_TYPE_TIFF:
            return "tiff";
        case tarnwick::IMAGE_TYPE_JPG:
            return "jpg";
        case tarnwick::IMAGE_TYPE_PNG:
            return "png";
        default:
            break;
    }
    return "bin";
}

// The page asked for, or with page 0 every page of the document (count, as
// the device says), refused when they cannot be joined into one file.
std::vector<unsigned int> pages_of(const JobRequest& request, unsigned int count) {
    std::vector<unsigned int> pages{request.page};
    if (request.page == 0) {
        pages.clear();
        for (unsigned int p = 1; p <= count; ++p) pages.push_back(p);
        if (pages.size() > 1 && !can_join(request.type)) {
            throw ApiFailure(bad_request("get " + request.box.text() + " " + request.document,
                                         why_not_joined(request.type)));
        }
    }
    if (pages.empty()) {
        throw ApiFailure(bad_request("get " + request.box.text() + " " + request.document,
                                     "the device lists no pages for it"));
    }
    return pages;
}

// Moves a page the gateway saved to the job's name for it.
std::string keep_page(const std::string& got, const std::string& kept, const JobRequest& request) {
    if (std::rename(got.c_str(), kept.c_str()) != 0) {
        unlink(got.c_str());
        throw ApiFailure(api_error_of(CommandError(
            EXIT_CANT_CREATE, "get " + request.document + ": the page could not be kept")));
    }
    return kept;
}

// Joins the pages into one new file out, as sync stores a document.
void join_into(const std::string& out, const std::vector<std::string>& files,
               const JobRequest& request) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::string reason = "cannot create the file";
    const bool joined = fd >= 0 && join_pages(request.type, files, fd, reason);
    if (fd >= 0) close(fd);
    if (!joined) {
        unlink(out.c_str());
        throw ApiFailure(api_error_of(
            CommandError(EXIT_CANT_CREATE, "get " + request.document + ": " + reason)));
    }
}

}  // namespace

struct DownloadJobs::Job {
    int id = 0;
    JobRequest request;
    CancelFlag cancel;
    std::thread thread;
    // Below: guarded by the jobs' mutex.
    std::string state = "waiting";  // waiting, receiving, joining, done, failed, cancelled
    unsigned int pages = 1;
    unsigned int pages_done = 0;
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::optional<ApiError> error;
    std::string path;
};

DownloadJobs::DownloadJobs(BoxOperations& ops, DeviceGateway& gateway, std::string dir)
    : ops_(ops), gateway_(gateway), dir_(std::move(dir)) {}

DownloadJobs::~DownloadJobs() { stop(); }

int DownloadJobs::start(const JobRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return -1;
    auto job = std::make_shared<Job>();
    job->id = next_id_++;
    job->request = request;
    jobs_[job->id] = job;
    order_.push_back(job->id);
    forget_old_jobs();
    job->thread = std::thread([this, job] { run(*job); });
    return job->id;
}

void DownloadJobs::forget_old_jobs() {
    while (order_.size() > kKeptJobs) {
        const auto it = jobs_.find(order_.front());
        if (it != jobs_.end() && it->second->state != "done" && it->second->state != "failed" &&
            it->second->state != "cancelled") {
            break;  // still running: kept until it ends
        }
        if (it != jobs_.end()) {
            if (!it->second->path.empty()) unlink(it->second->path.c_str());
            if (it->second->thread.joinable()) retired_.push_back(std::move(it->second->thread));
            jobs_.erase(it);
        }
        order_.pop_front();
    }
}

void DownloadJobs::run(Job& job) {
    try {
        fetch(job);
    } catch (const ApiFailure& failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        job.state = failure.error().exit == EXIT_INTERRUPTED ? "cancelled" : "failed";
        job.error = failure.error();
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        job.state = "failed";
        job.error = bad_request("get", e.what());
        job.error->exit = EXIT_CANT_CREATE;
    }
}

void DownloadJobs::fetch(Job& job) {
    const JobRequest& request = job.request;
    const unsigned int count =
        request.page == 0 ? ops_.document(request.box, request.document).value("page_count", 0u)
                          : 0;
    const std::vector<unsigned int> pages = pages_of(request, count);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job.pages = static_cast<unsigned int>(pages.size());
    }
    std::vector<std::string> files;
    struct Cleanup {
        std::vector<std::string>& files;
        ~Cleanup() {
            for (const std::string& f : files) unlink(f.c_str());
        }
    } cleanup{files};
    for (unsigned int page : pages) {
        const auto progress = [this, &job](const tarnwick::ResultInfo_DownloadProgress& notice) {
            std::lock_guard<std::mutex> lock(mutex_);
            const bool waiting = notice.get_download_status() == tarnwick::DAWNLOAD_STATUS_WAITING;
            job.state = waiting ? "waiting" : "receiving";
            job.received = notice.get_progress_size();
            job.total = notice.get_total_size();
        };
        // Each page to a name of the job's own, so that jobs never share a file.
        const std::string got =
            ops_.download(request.box, request.document, request.type, page, progress, &job.cancel);
        files.push_back(keep_page(got,
                                  dir_ + "/job" + std::to_string(job.id) + "-" +
                                      std::to_string(page) + "." + extension_of(request.type),
                                  request));
        std::lock_guard<std::mutex> lock(mutex_);
        ++job.pages_done;
        job.received = 0;  // the next page's notices start again
        job.total = 0;
    }
    // A page is the file the device sent; a document is made as sync stores it.
    std::string out = files.front();
    if (request.page == 0) {
        out = dir_ + "/job" + std::to_string(job.id) + "." + extension_of(request.type);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job.state = "joining";
        }
        join_into(out, files, request);
    } else {
        files.clear();  // kept as the job's file
    }
    std::lock_guard<std::mutex> lock(mutex_);
    job.path = out;
    job.state = "done";
}

std::optional<Json> DownloadJobs::status(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return std::nullopt;
    const Job& job = *it->second;
    double fraction = job.state == "done" ? 1.0 : 0.0;
    if (job.state != "done" && job.pages > 0) {
        const double page_part =
            job.total > 0 ? static_cast<double>(job.received) / static_cast<double>(job.total) : 0;
        fraction = (job.pages_done + (job.pages_done < job.pages ? page_part : 0.0)) / job.pages;
    }
    Json out = {{"job", job.id},
                {"state", job.state},
                {"box", job.request.box.text()},
                {"document_name", job.request.document},
                {"page", job.request.page},
                {"pages", job.pages},
                {"pages_done", job.pages_done},
                {"received", job.received},
                {"total", job.total},
                {"fraction", fraction}};
    if (job.error) out["error"] = job.error->json()["error"];
    return out;
}

std::optional<JobFile> DownloadJobs::file(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = jobs_.find(id);
    if (it == jobs_.end() || it->second->state != "done") return std::nullopt;
    const Job& job = *it->second;
    JobFile f;
    f.path = job.path;
    f.content_type = content_type_of(job.request.type);
    f.file_name = job.request.document;
    if (job.request.page != 0) f.file_name += "_" + std::to_string(job.request.page);
    f.file_name += std::string(".") + extension_of(job.request.type);
    return f;
}

bool DownloadJobs::cancel(int id) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = jobs_.find(id);
        if (it == jobs_.end()) return false;
        job = it->second;
    }
    gateway_.cancel(job->cancel);
    return true;
}

void DownloadJobs::stop() {
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        for (const auto& entry : jobs_) jobs.push_back(entry.second);
    }
    for (const auto& job : jobs) gateway_.cancel(job->cancel);
    for (const auto& job : jobs) {
        if (job->thread.joinable()) job->thread.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& t : retired_) t.join();
    retired_.clear();
    for (const auto& entry : jobs_) {
        if (!entry.second->path.empty()) unlink(entry.second->path.c_str());
    }
    jobs_.clear();
    order_.clear();
}

}  // namespace mfpbox::serve
