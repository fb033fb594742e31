#include "serve/download_jobs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "device/image_type.h"
#include "device/page_set.h"
#include "serve/page_joiner.h"

namespace mfpbox::serve {

namespace {

// Finished jobs kept, with their files, for the page to fetch.
constexpr std::size_t kKeptJobs = 16;

std::string what_of(const JobRequest& request) {
    return "get " + request.box.text() + " " + request.document;
}

}  // namespace

struct DownloadJobs::Job {
    // id and request are set before the thread starts and only read afterwards, which is why they
    // carry no guard.
    int id = 0;
    JobRequest request;
    CancelFlag cancel;
    std::thread thread;  // set once by start()

    mutable Mutex mutex;
    // waiting, receiving, joining, done, failed, cancelled
    std::string state TARNWICK_GUARDED_BY(mutex) = "waiting";
    unsigned int pages TARNWICK_GUARDED_BY(mutex) = 1;
    unsigned int pages_done TARNWICK_GUARDED_BY(mutex) = 0;
    std::uint64_t received TARNWICK_GUARDED_BY(mutex) = 0;
    std::uint64_t total TARNWICK_GUARDED_BY(mutex) = 0;
    std::optional<ApiError> error TARNWICK_GUARDED_BY(mutex);
    std::string path TARNWICK_GUARDED_BY(mutex);

    bool ended() const {
        Lock lock(mutex);
        return state == "done" || state == "failed" || state == "cancelled";
    }
    void set_state(const char* now) {
        Lock lock(mutex);
        state = now;
    }
};

DownloadJobs::DownloadJobs(BoxOperations& ops, std::string dir) : ops_(ops), dir_(std::move(dir)) {}

DownloadJobs::~DownloadJobs() { stop(); }

int DownloadJobs::start(const JobRequest& request) {
    Lock lock(mutex_);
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
        if (it != jobs_.end()) {
            Job& job = *it->second;
            if (!job.ended()) break;  // still running: kept until it ends
            {
                Lock job_lock(job.mutex);
                if (!job.path.empty()) unlink(job.path.c_str());
            }
            if (job.thread.joinable()) retired_.push_back(std::move(job.thread));
            jobs_.erase(it);
        }
        order_.pop_front();
    }
}

void DownloadJobs::run(Job& job) {
    std::optional<ApiError> error;
    try {
        std::vector<std::string> files;
        struct Cleanup {
            std::vector<std::string>& files;
            ~Cleanup() {
                for (const std::string& f : files) unlink(f.c_str());
            }
        } cleanup{files};
        pages_of(job).for_each([&](std::uint32_t page) {
            files.push_back(fetch_page(job, page));
            return true;
        });
        const std::string out = file_of(job, files);
        Lock lock(job.mutex);
        job.path = out;
        job.state = "done";
        return;
    } catch (const ApiFailure& failure) {
        error = failure.error();
    } catch (const CommandError& e) {
        error = api_error_of(e);
    } catch (const std::exception& e) {
        error = bad_request(what_of(job.request), e.what());
        error->report.exit = EXIT_CANT_CREATE;
    }
    Lock lock(job.mutex);
    job.state = error->report.exit == EXIT_INTERRUPTED ? "cancelled" : "failed";
    job.error = error;
}

PageSet DownloadJobs::pages_of(Job& job) {
    const JobRequest& request = job.request;
    const PageSet pages = request.page != 0 ? PageSet::single(request.page)
                                            : ops_.pages(request.box, request.document);
    if (pages.count() > 1 && !can_join(request.type)) {
        throw ApiFailure(bad_request(what_of(request), why_not_joined(request.type)));
    }
    if (pages.count() == 0) {
        throw ApiFailure(bad_request(what_of(request), "the device lists no pages for it"));
    }
    Lock lock(job.mutex);
    job.pages = static_cast<unsigned int>(pages.count());
    return pages;
}

std::string DownloadJobs::fetch_page(Job& job, unsigned int page) {
    const JobRequest& request = job.request;
    const auto progress = [&job](const tarnwick::ResultInfo_DownloadProgress& notice) {
        Lock lock(job.mutex);
        const bool waiting = notice.get_download_status() == tarnwick::DAWNLOAD_STATUS_WAITING;
        job.state = waiting ? "waiting" : "receiving";
        job.received = notice.get_progress_size();
        job.total = notice.get_total_size();
    };
    const std::string got =
        ops_.download(request.box, request.document, request.type, page, progress, &job.cancel);
    // Each page to a name of the job's own, so that jobs never share a file.
    const std::string kept = dir_ + "/job" + std::to_string(job.id) + "-" + std::to_string(page) +
                             "." + extension_of(request.type);
    if (std::rename(got.c_str(), kept.c_str()) != 0) {
        unlink(got.c_str());
        throw ApiFailure(api_error_of(
            CommandError(EXIT_CANT_CREATE, what_of(request) + ": the page could not be kept")));
    }
    Lock lock(job.mutex);
    ++job.pages_done;
    job.received = 0;  // the next page's notices start again
    job.total = 0;
    return kept;
}

std::string DownloadJobs::file_of(Job& job, std::vector<std::string>& files) {
    const JobRequest& request = job.request;
    if (request.page != 0) {
        // A page is the file the device sent.
        std::string out = files.front();
        // Emptying the list keeps run()'s cleanup from deleting the file that is being returned.
        files.clear();
        return out;
    }
    // A document is made as sync stores it.
    job.set_state("joining");
    const std::string out =
        dir_ + "/job" + std::to_string(job.id) + "." + extension_of(request.type);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Stands when open() fails, since join_pages() is then not called and sets no reason of its
    // own.
    std::string reason = "cannot create the file";
    const bool joined = fd >= 0 && join_pages(request.type, files, fd, reason);
    if (fd >= 0) close(fd);
    if (!joined) {
        unlink(out.c_str());
        throw ApiFailure(
            api_error_of(CommandError(EXIT_CANT_CREATE, what_of(request) + ": " + reason)));
    }
    return out;
}

std::shared_ptr<DownloadJobs::Job> DownloadJobs::find(int id) const {
    Lock lock(mutex_);
    const auto it = jobs_.find(id);
    return it == jobs_.end() ? nullptr : it->second;
}

std::optional<Json> DownloadJobs::status(int id) const {
    const std::shared_ptr<Job> found = find(id);
    if (!found) return std::nullopt;
    const Job& job = *found;
    Lock lock(job.mutex);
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
    const std::shared_ptr<Job> found = find(id);
    if (!found) return std::nullopt;
    const Job& job = *found;
    Lock lock(job.mutex);
    if (job.state != "done") return std::nullopt;
    JobFile f;
    f.path = job.path;
    f.content_type = mime_type_of(job.request.type);
    f.file_name = job.request.document;
    if (job.request.page != 0) f.file_name += "_" + std::to_string(job.request.page);
    f.file_name += std::string(".") + extension_of(job.request.type);
    return f;
}

bool DownloadJobs::cancel(int id) {
    const std::shared_ptr<Job> job = find(id);
    if (!job) return false;
    ops_.driver().cancel(job->cancel);
    return true;
}

void DownloadJobs::stop() {
    std::vector<std::shared_ptr<Job>> jobs;
    std::vector<std::thread> retired;
    {
        Lock lock(mutex_);
        stopped_ = true;
        for (const auto& entry : jobs_) jobs.push_back(entry.second);
        retired.swap(retired_);
        jobs_.clear();
        order_.clear();
    }
    for (const auto& job : jobs) ops_.driver().cancel(job->cancel);
    for (const auto& job : jobs) {
        if (job->thread.joinable()) job->thread.join();
        Lock lock(job->mutex);
        if (!job->path.empty()) unlink(job->path.c_str());
    }
    for (std::thread& t : retired) t.join();
}

}  // namespace mfpbox::serve
