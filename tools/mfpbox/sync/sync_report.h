#pragma once

// What a sync pass tells: one line per document (or one JSON object per
// line with --json) and the summary of the pass. Lines come from the job
// threads; each is written whole under the report's lock.

#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "sync/watch_metrics.h"
#include "tarnwick/lock_object.h"
#include "term/batch_progress.h"

namespace mfpbox::sync {

struct DocumentLine {
    // "new", "skipped", "failed", "gone"; "would store", "would remove" in a dry run
    const char* status = "new";
    std::string box;
    std::string name;
    std::string path;  // the stored file or folder, when there is one
    unsigned int pages = 0;
    std::string reason;  // why it failed, or what --exec said
    bool removed = false;
};

struct PassTotals {
    std::size_t fetched = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::size_t removed = 0;
    std::size_t gone = 0;  // removed from the device by someone else since the listing
};

class SyncReport {
  public:
    SyncReport(std::ostream& out, bool json, bool show_skipped)
        : out_(out), json_(json), show_skipped_(show_skipped) {}

    // Counts every document line into metrics under the device's name.
    void count_into(WatchMetrics* metrics, std::string device) {
        metrics_ = metrics;
        device_ = std::move(device);
    }

    // -q: only failed documents are said (JSON stays whole: it is the result).
    void set_quiet(bool quiet) { quiet_ = quiet; }
    // While a pass runs on a terminal: its progress line, counted by each
    // document line and kept below the lines (nullptr: none).
    void show_progress(BatchProgress* progress) { progress_ = progress; }

    void document(const DocumentLine& line);
    // A note that belongs to no document (an --exec failure, a warning).
    void note(const std::string& text);
    void summary(const PassTotals& totals);
    // The summary of a dry run: what would be stored and removed.
    void dry_run_summary(const PassTotals& totals);

  private:
    void write(const std::string& text);
    // Whether the line has a reason not said before for its document.
    bool first_time(const DocumentLine& line);

    std::ostream& out_;
    const bool json_;
    const bool show_skipped_;
    bool quiet_ = false;
    BatchProgress* progress_ = nullptr;
    WatchMetrics* metrics_ = nullptr;
    std::string device_;
    tarnwick::LockObject lock_;
    std::set<std::string> said_ TARNWICK_GUARDED_BY(lock_);
};

}  // namespace mfpbox::sync
