/*
 * Works through a pass's planned items on one thread: each item is either downloaded page by page
 * and handed to an asynchronous store, or, when stored before, checked and perhaps removed from
 * the device. At most one store per job is pending, and settle() collects its outcome, reports it
 * and does the removal before the next store starts. The jobs share a counter that deals out the
 * items, the tallies, and the first failure, which is kept under a lock. The device link belongs
 * to the job's own thread; the store thread never touches it.
 */
#include "sync/sync_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include "device/image_type.h"
#include "device/page_set.h"
#include "device/stop_signal.h"
#include "sync/document_store.h"
#include "sync/ledger.h"

namespace mfpbox::sync {

// The first code stays, but the outage flag is set by a later failure too: EXIT_REFUSED followed
// by EXIT_UNREACHABLE leaves exit at EXIT_REFUSED with outage true.
void JobShared::record(ExitCode code, const std::string& message) {
    tarnwick::LockGuard guard(lock);
    if (is_outage(code)) result.outage = true;
    if (result.exit == EXIT_OK) {
        result.exit = code;
        result.message = message;
    }
}

void JobShared::record_stopped() {
    tarnwick::LockGuard guard(lock);
    result.stopped = true;
}

void SyncJob::run() {
    try {
        for (unsigned int i = 0; i < 2; ++i) {
            // Two folder numbers per job, never shared: job 0 gets 0 and 1, job 1 gets 2 and 3.
            work_dirs_[i] = shared_.store.make_work_dir(index_ * 2 + i);
        }
        DeviceLink link(shared_.link, work_dirs_[0], shared_.stop);
        link_ = &link;
        // The atomic increment claims an index for this job alone, so no item is handled twice.
        // The stop is looked at between documents; an index claimed just then is left undone.
        for (std::size_t i;
             (i = shared_.next++) < shared_.items.size() && !shared_.stop.requested();) {
            handle_reported(shared_.items[i]);
        }
        // The last document's store is still pending here. It must settle while the link is alive,
        // because settling may remove the document from the device.
        settle();
        link_ = nullptr;
    } catch (const CommandError& e) {
        // Failures outside a single document end up here, such as a work folder that cannot be
        // made. They are recorded, not passed on: an exception leaving a thread's function would
        // end the whole process.
        shared_.record(e.code(), e.what());
    } catch (const std::exception& e) {
        shared_.record(EXIT_CANT_CREATE, e.what());
    }
    // A store still running writes into the work folders: wait for it.
    if (pending_ && pending_->outcome.valid()) pending_->outcome.wait();
    for (const std::string& dir : work_dirs_) {
        // A name is empty when making that folder threw, so only folders that were made are
        // removed.
        if (!dir.empty()) shared_.store.remove_work_dir(dir);
    }
}

DocumentLine SyncJob::line_of(const SyncItem& item) const {
    DocumentLine line;
    line.box = item.box.text();
    line.name = item.doc.name;
    line.pages = item.doc.pages;
    return line;
}

// The save date is part of the key, so a new document under an old name counts as another
// document. SyncPass::plan_document looks rows up by the same four values.
LedgerKey SyncJob::key_of(const SyncItem& item) const {
    return {shared_.link.identity, item.box.text(), item.doc.name, item.doc.save_date};
}

// A ledger that cannot be written (a full disk) fails the document in hand,
// which is reported as failed; the job goes on with the next one.
void SyncJob::handle_reported(const SyncItem& item) {
    try {
        handle(item);
    } catch (const CommandError& e) {
        DocumentLine line = line_of(item);
        failed(line, e.code(), e.what());
    } catch (const std::exception& e) {
        DocumentLine line = line_of(item);
        failed(line, EXIT_CANT_CREATE, e.what());
    }
}

bool SyncJob::handle_stored(const SyncItem& item) {
    // The previous document is finished first, so its line and its removal come before this one's.
    settle();
    const std::string not_kept = shared_.store.check_stored(*item.known, true);
    // False sends handle() on to download the document as if it were new.
    if (!not_kept.empty() && shared_.options.refetch) return false;
    DocumentLine line = line_of(item);
    line.status = "skipped";
    line.path = item.stored_as;
    shared_.skipped++;
    if (!not_kept.empty()) {
        line.reason = "kept on the device: " + not_kept + "; --refetch stores it again";
    } else if (shared_.options.remove) {
        remove(item, line);
    }
    shared_.report.document(line);
    return true;
}

void SyncJob::handle(const SyncItem& item) {
    if (!item.fetch && handle_stored(item)) return;
    std::vector<std::string> pages;
    LinkOutcome failure;
    if (!download(item, pages, failure)) {
        // turn_ changes only on a hand-over, so the next download uses this same folder; the pages
        // of the broken attempt must not stay in it.
        for (const std::string& page : pages) unlink(page.c_str());
        // A stop is not the document's failure: it gets no line and no count.
        if (failure.stopped) return shared_.record_stopped();
        DocumentLine line = line_of(item);
        // A refusal can also mean that the document is no longer there, so the box is listed again
        // before this counts as a failure.
        if (failure.exit == EXIT_REFUSED && gone_from_device(item)) {
            // Removed by someone else (another sync of the box) since the
            // listing: nothing is lost, and nothing failed.
            line.status = "gone";
            line.reason = "removed from the device since the listing";
            shared_.gone++;
            return shared_.report.document(line);
        }
        return failed(line, failure.exit, failure.message);
    }
    hand_over(item, std::move(pages));
}

bool SyncJob::download(const SyncItem& item, std::vector<std::string>& pages,
                       LinkOutcome& failure) {
    if (item.doc.pages == 0) {
        failure.exit = EXIT_PROTOCOL;
        failure.message = "the device reports no pages";
        return false;
    }
    PageSet walk;
    try {
        walk = PageSet::every(item.doc.pages, "sync " + item.box.text() + " " + item.doc.name,
                              "it stays on the device; fetch its pages with get");
    } catch (const CommandError& e) {
        failure.exit = e.code();
        failure.message = e.what();
        return false;
    }
    link_->set_work_dir(work_dirs_[turn_]);
    // A type name that is not known falls back to the first type of the table.
    const tarnwick::IMAGE_TYPE type =
        image_type_named(shared_.options.type).value_or(image_types().front()).type;
    bool ok = true;
    walk.for_each([&](std::uint32_t page) {
        std::string path;
        const LinkOutcome got = link_->download(item.box, type, item.doc.name, page, path);
        if (!got.ok()) {
            failure = got;
            return ok = false;
        }
        pages.push_back(path);
        if (shared_.progress != nullptr) {
            struct stat seen {};
            // A page whose size cannot be read still counts as a page, with 0 bytes.
            shared_.progress->page_done(
                stat(path.c_str(), &seen) == 0 ? static_cast<std::uint64_t>(seen.st_size) : 0);
        }
        return true;
    });
    return ok;
}

void SyncJob::hand_over(const SyncItem& item, std::vector<std::string> pages) {
    // One store at a time per job: memory and open files stay bounded.
    settle();
    StoreRequest request{key_of(item),
                         {item.box.text(), item.doc.name, item.doc.save_date, item.doc.pages},
                         std::move(pages)};
    const DocumentWriter& writer = shared_.writer;
    // The request is copied into the task, so the thread owns its key and page paths. The writer
    // and the item are only referred to: both belong to the pass, which joins its jobs before it
    // lets go of them.
    pending_ = Pending{&item, std::async(std::launch::async,
                                         [&writer, request] { return writer.store(request); })};
    // 0 becomes 1 and 1 becomes 0. The store in the other folder has ended, since settle() ran
    // above, so the next download may write there.
    turn_ ^= 1;
}

void SyncJob::settle() {
    if (!pending_) return;
    // Taken out first: a store that threw leaves no future to wait for.
    Pending pending = std::move(*pending_);
    pending_.reset();
    const SyncItem& item = *pending.item;
    DocumentLine line = line_of(item);
    StoreOutcome outcome;
    try {
        // Blocks until the store has ended, and throws here whatever the store threw on its
        // thread.
        outcome = pending.outcome.get();
    } catch (const CommandError& e) {
        // The ledger could not be written: the next pass settles the row.
        return failed(line, e.code(), e.what());
    } catch (const std::exception& e) {
        return failed(line, EXIT_CANT_CREATE, e.what());
    }
    if (!outcome.ok) return failed(line, outcome.exit, outcome.failure);
    shared_.fetched++;
    line.path = outcome.path;
    line.reason = outcome.note;
    // Once a stop is requested nothing more is removed: the document is reported as stored and
    // stays on the device.
    if (shared_.options.remove && !shared_.stop.requested()) remove(item, line);
    shared_.report.document(line);
}

// Changes only the line; the caller reports it afterwards, whatever happened here. A document
// whose removal fails has already been counted as fetched or skipped and is then counted as failed
// as well.
void SyncJob::remove(const SyncItem& item, DocumentLine& line) {
    const LinkOutcome gone = link_->remove(item.box, item.doc.name);
    if (gone.ok()) {
        line.removed = true;
        shared_.removed++;
        try {
            shared_.ledger.mark_removed(key_of(item));
        } catch (const CommandError& e) {
            // Stored and removed: only the ledger's note of it is missing,
            // which fails the sync, not the document.
            line.reason = e.what();
            shared_.record(e.code(), e.what());
        }
        return;
    }
    if (gone.stopped) return shared_.record_stopped();
    if (gone.exit == EXIT_REFUSED && gone_from_device(item)) {
        line.reason = "removed from the device meanwhile by someone else";
        return;
    }
    line.reason = "not removed: " + gone.message;
    shared_.record(gone.exit, gone.message);
    shared_.failed++;
}

bool SyncJob::gone_from_device(const SyncItem& item) {
    std::vector<DocEntry> docs;
    // If the box cannot be listed, the document is taken to be still there, so the first failure
    // stands.
    if (!link_->list(item.box, docs).ok()) return false;
    for (const DocEntry& doc : docs) {
        if (doc.name == item.doc.name && doc.save_date == item.doc.save_date) return false;
    }
    return true;
}

void SyncJob::failed(DocumentLine& line, ExitCode code, const std::string& reason) {
    line.status = "failed";
    line.reason = reason;
    shared_.failed++;
    shared_.record(code, reason);
    shared_.report.document(line);
}

}  // namespace mfpbox::sync
