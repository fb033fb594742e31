#pragma once

// One job of a sync pass, on a thread of its own with a link of its own:
// takes documents from the pass's list in turn and downloads their pages.
// Storing a document (joining, fsyncs, the ledger) runs on a helper thread
// while the next document downloads, so the device is kept busy; the
// removal from the device waits until the store has ended well. Two work
// folders take turns, so the pages being stored are never those being
// downloaded.

#include <atomic>
#include <cstddef>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "device/box_address.h"
#include "sync/device_link.h"
#include "sync/document_writer.h"
#include "sync/ledger.h"
#include "sync/sync_pass.h"
#include "sync/sync_report.h"
#include "tarnwick/lock_object.h"

namespace mfpbox::sync {

class DocumentStore;
class Ledger;

struct SyncItem {
    BoxAddress box;
    DocEntry doc;
    bool fetch = true;  // false: stored before, only to be removed
    std::string stored_as;
    std::optional<LedgerEntry> known;  // the ledger's row, when stored before
};

// What the jobs of a pass share.
struct JobShared {
    JobShared(const SyncOptions& o, const LinkSettings& l, DocumentStore& s, Ledger& d,
              const DocumentWriter& w, SyncReport& r, const StopSignal& t,
              const std::vector<SyncItem>& i)
        : options(o), link(l), store(s), ledger(d), writer(w), report(r), stop(t), items(i) {}

    const SyncOptions& options;
    const LinkSettings& link;
    DocumentStore& store;
    Ledger& ledger;
    const DocumentWriter& writer;
    SyncReport& report;
    const StopSignal& stop;
    const std::vector<SyncItem>& items;
    BatchProgress* progress = nullptr;  // the terminal's progress line, if any

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> fetched{0}, skipped{0}, failed{0}, removed{0}, gone{0};
    tarnwick::LockObject lock;
    PassResult result TARNWICK_GUARDED_BY(lock);

    // Keeps the first failure's code and text, and whether it was an outage.
    void record(ExitCode code, const std::string& message);
    void record_stopped();
};

class SyncJob {
  public:
    SyncJob(JobShared& shared, unsigned int index) : shared_(shared), index_(index) {}

    // The job's whole life: until the list is done or the pass is stopped.
    void run();

  private:
    struct Pending {
        const SyncItem* item = nullptr;
        std::future<StoreOutcome> outcome;
    };

    void handle_reported(const SyncItem& item);
    void handle(const SyncItem& item);
    // A document stored in an earlier pass: removed from the device only
    // while its file is still in DIR as stored; false when it is to be
    // fetched again (--refetch).
    bool handle_stored(const SyncItem& item);
    bool download(const SyncItem& item, std::vector<std::string>& pages, LinkOutcome& failure);
    void hand_over(const SyncItem& item, std::vector<std::string> pages);
    void settle();
    void remove(const SyncItem& item, DocumentLine& line);
    void failed(DocumentLine& line, ExitCode code, const std::string& reason);
    // Whether the device no longer lists the document (asked again now).
    bool gone_from_device(const SyncItem& item);
    DocumentLine line_of(const SyncItem& item) const;
    LedgerKey key_of(const SyncItem& item) const;

    JobShared& shared_;
    const unsigned int index_;
    std::string work_dirs_[2];
    unsigned int turn_ = 0;
    DeviceLink* link_ = nullptr;
    std::optional<Pending> pending_;
};

}  // namespace mfpbox::sync
