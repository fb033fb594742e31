#pragma once

// Downloads the page asked for: a page or a whole document fetched on a
// thread of its own, its progress kept for the page to poll (fed by the
// library's progress notices), its file kept until a later job pushes it out.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "device/box_address.h"
#include "serve/box_operations.h"

namespace mfpbox::serve {

struct JobRequest {
    BoxAddress box;
    std::string document;
    unsigned int page = 0;  // 0: every page, joined into one file
    tarnwick::IMAGE_TYPE type = tarnwick::IMAGE_TYPE_PDF;
};

// A finished job's file, for the response.
struct JobFile {
    std::string path;
    std::string file_name;  // for Content-Disposition
    std::string content_type;
};

class DownloadJobs {
  public:
    // Jobs run through ops (whose driver downloads into its own directory)
    // and keep their files in dir.
    DownloadJobs(BoxOperations& ops, std::string dir);
    ~DownloadJobs();
    DownloadJobs(const DownloadJobs&) = delete;
    DownloadJobs& operator=(const DownloadJobs&) = delete;

    // Starts a job; its number.
    int start(const JobRequest& request);
    // {"job", "state", "box", "document_name", "page", "pages", "pages_done",
    //  "received", "total", "fraction", "error"}; nullopt for an unknown job.
    std::optional<Json> status(int id) const;
    // The file of a job that is done.
    std::optional<JobFile> file(int id) const;
    // Cancels a job under way on the device; false for an unknown job.
    bool cancel(int id);
    // Cancels every job and waits for their threads.
    void stop();

  private:
    struct Job;
    void run(Job& job);
    // The pages the job fetches: its page, or every page of the document.
    PageSet pages_of(Job& job);
    // Fetches one page into a file of the job's own; its path.
    std::string fetch_page(Job& job, unsigned int page);
    // The job's file from its pages: the page itself, or the joined document.
    std::string file_of(Job& job, std::vector<std::string>& files);
    void forget_old_jobs() TARNWICK_REQUIRES(mutex_);
    std::shared_ptr<Job> find(int id) const TARNWICK_EXCLUDES(mutex_);

    BoxOperations& ops_;
    const std::string dir_;
    mutable Mutex mutex_;
    std::map<int, std::shared_ptr<Job>> jobs_ TARNWICK_GUARDED_BY(mutex_);
    std::deque<int> order_ TARNWICK_GUARDED_BY(mutex_);
    int next_id_ TARNWICK_GUARDED_BY(mutex_) = 1;
    bool stopped_ TARNWICK_GUARDED_BY(mutex_) = false;
    // Threads of jobs forgotten (they had ended), joined by stop().
    std::vector<std::thread> retired_ TARNWICK_GUARDED_BY(mutex_);
};

}  // namespace mfpbox::serve
