/*
 * Runs one pass in order: settle what an earlier run left in the ledger, list the boxes and plan
 * an item per document that needs work, then run the jobs over the items. A dry run plans in the
 * same way but prints the items instead, and skips the settling because that writes to the ledger.
 * Documents that need nothing are reported and counted while planning, so they never reach a job.
 * Totals and the first failure gather in one PassResult, to which the jobs' shared results are
 * added after their threads have ended.
 */
#include "sync/sync_pass.h"

#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include "device/stop_signal.h"
#include "sync/document_store.h"
#include "sync/ledger.h"
#include "sync/sync_job.h"
#include "tarnwick/lock_object.h"

namespace mfpbox::sync {

// writer_ is built from names_ and exec_, so both must stay declared before it in the class:
// members are initialised in the order of declaration.
SyncPass::SyncPass(const SyncOptions& options, const LinkSettings& link, DocumentStore& store,
                   Ledger& ledger, SyncReport& report, const StopSignal& stop)
    : options_(options),
      link_(link),
      store_(store),
      ledger_(ledger),
      report_(report),
      stop_(stop),
      names_(options.name_template.empty() ? NameTemplate::default_for(options.type)
                                           : options.name_template),
      exec_(options.exec),
      writer_(store, ledger, names_, options.type, exec_) {}

// Must run before plan(), which trusts the ledger: a row forgotten here makes plan() find nothing,
// and the document is fetched again.
void SyncPass::recover() {
    store_.sweep();
    for (const LedgerEntry& row : ledger_.unfinished()) {
        // The rename happened (the name was free when the row was written):
        // the file is complete. Otherwise the document is fetched again.
        if (store_.exists(row.file)) {
            ledger_.mark_stored(row.key);
        } else {
            ledger_.forget(row.key);
        }
    }
    // Rows of a ledger that kept no sizes: the size found now is the one a
    // later pass holds the file to.
    for (const LedgerEntry& row : ledger_.unsized()) {
        // A file that gives no fingerprint leaves its row without a size.
        if (const auto print = store_.fingerprint(row.file, false)) {
            ledger_.record_size(row.key, print->size);
        }
    }
}

// Ends the pass at the listing. A stop is given the code EXIT_INTERRUPTED, whatever code the link
// returned, and a code already set is kept.
void SyncPass::fail(PassResult& result, const LinkOutcome& outcome) {
    result.listing_failed = true;
    result.refused = outcome.exit == EXIT_REFUSED;
    result.outage = is_outage(outcome.exit);
    result.stopped = outcome.stopped;
    if (result.exit == EXIT_OK) {
        result.exit = outcome.stopped ? EXIT_INTERRUPTED : outcome.exit;
        result.message = outcome.message;
    }
}

bool SyncPass::taken(const BoxAddress& box, const DocEntry& doc, const DocumentFilter& filter) {
    std::string note;
    const bool take = filter.takes(doc.name, doc.save_date, note);
    if (!note.empty()) report_.note(box.text() + " " + doc.name + ": " + note);
    return take;
}

bool SyncPass::plan(std::vector<SyncItem>& items, PassResult& result) {
    DeviceLink lister(link_, store_.dir(), stop_);
    std::optional<LinkOutcome> first_refusal;
    // The time is taken once, so the age limits mean the same moment for every box of the pass.
    const DocumentFilter filter(options_.filter, std::chrono::system_clock::now());
    for (const BoxAddress& box : options_.boxes) {
        std::vector<DocEntry> docs;
        const LinkOutcome listed = lister.list(box, docs);
        if (!listed.ok() && (listed.stopped || is_outage(listed.exit))) {
            // The device is away or the pass stopped: no box can go on.
            fail(result, listed);
            return false;
        }
        if (!listed.ok()) {
            // Kept aside, not yet the pass's result: with three boxes and one refusal,
            // box_failures holds 1 of 3, the other two are planned and exit stays EXIT_OK.
            if (!first_refusal) first_refusal = listed;
            result.box_failures.push_back({box.text(), listed.exit, listed.message});
            continue;
        }
        for (DocEntry& doc : docs) plan_document(box, std::move(doc), filter, items, result);
    }
    // An empty list of boxes has no first refusal, so it does not count as refused.
    if (first_refusal && result.box_failures.size() == options_.boxes.size()) {
        // Every box refused: the device refuses this client, not one box.
        fail(result, *first_refusal);
        return false;
    }
    for (const BoxFailure& box : result.box_failures) {
        report_.note("failed " + box.box + ": " + box.message);
    }
    return true;
}

// A document without a ledger row is always fetched. With a row and neither option it is skipped
// here; with --remove it goes to a job with fetch false; with --refetch alone it is fetched again
// only if the check of its file finds something wrong.
void SyncPass::plan_document(const BoxAddress& box, DocEntry doc, const DocumentFilter& filter,
                             std::vector<SyncItem>& items, PassResult& result) {
    if (!taken(box, doc, filter)) return;
    SyncItem item{box, std::move(doc), true, "", std::nullopt};
    // doc has been moved from by now, so the key is read from item.doc.
    item.known = ledger_.find({link_.identity, box.text(), item.doc.name, item.doc.save_date});
    if (item.known) {
        item.fetch = false;
        item.stored_as = store_.path_of(item.known->file);
        // Without --remove only --refetch looks at the file, and its
        // size tells enough; a removal reads it whole, on a job.
        const bool skip = !options_.refetch || store_.check_stored(*item.known, false).empty();
        if (!options_.remove && skip) {
            report_.document(
                {"skipped", box.text(), item.doc.name, item.stored_as, item.doc.pages, "", false});
            result.totals.skipped++;
            return;
        }
        // With --remove, fetch stays false even under --refetch: SyncJob::handle_stored makes the
        // full check and decides.
        if (!options_.remove) item.fetch = true;
    }
    items.push_back(std::move(item));
}

void SyncPass::preview(const std::vector<SyncItem>& items, PassResult& result) {
    for (const SyncItem& item : items) {
        DocumentLine line{"would store", item.box.text(), item.doc.name, "", item.doc.pages, "",
                          false};
        const std::string not_kept =
            item.known ? store_.check_stored(*item.known, true) : std::string();
        // As a job decides: a stored document goes from the device only while
        // its file is as stored; --refetch stores it again first.
        const bool store_again = !item.fetch && !not_kept.empty() && options_.refetch;
        if (!item.fetch && !not_kept.empty() && !store_again) {
            line.status = "skipped";
            line.path = item.stored_as;
            line.reason = "would stay on the device: " + not_kept;
            result.totals.skipped++;
        } else if (!item.fetch && !store_again) {
            line.status = "would remove";
            line.path = item.stored_as;
            result.totals.removed++;
        } else {
            // The name it would get, before a clash number for a name taken.
            line.path = store_.path_of(names_.render(
                {item.box.text(), item.doc.name, item.doc.save_date, item.doc.pages}));
            if (options_.remove) line.reason = "then removed from the device";
            result.totals.fetched++;
            // Counted twice on purpose: the document would be stored and then removed, so it
            // belongs in both totals.
            if (options_.remove) result.totals.removed++;
        }
        report_.document(line);
    }
}

void SyncPass::fetch(const std::vector<SyncItem>& items, PassResult& result) {
    std::uint64_t pages = 0;
    for (const SyncItem& item : items) pages += item.fetch ? item.doc.pages : 0;
    BatchProgress progress(options_.progress, items.size(), pages);
    report_.show_progress(&progress);
    // The report holds a pointer to the local progress line. This guard is declared after it and
    // so is destroyed before it, which clears the pointer even when an exception leaves the
    // function.
    struct Unshown {
        SyncReport& report;
        ~Unshown() { report.show_progress(nullptr); }
    } unshown{report_};
    JobShared shared(options_, link_, store_, ledger_, writer_, report_, stop_, items);
    shared.progress = &progress;
    // At least one job, but no more than there are items: jobs 0 gives 1, and jobs 4 with 2 items
    // gives 2. The caller makes sure that items is not empty.
    const auto count =
        static_cast<unsigned int>(std::min<std::size_t>(std::max(1u, options_.jobs), items.size()));
    std::vector<SyncJob> jobs;
    // All jobs are in place before the first thread starts. The threads hold references to the
    // elements, which a growing vector would move.
    jobs.reserve(count);
    for (unsigned int i = 0; i < count; ++i) jobs.emplace_back(shared, i);
    std::vector<std::thread> threads;
    for (SyncJob& job : jobs) threads.emplace_back([&job] { job.run(); });
    // The jobs use shared, progress and items by reference, so every thread must end before this
    // function returns and before the totals are read.
    for (std::thread& t : threads) t.join();
    {
        tarnwick::LockGuard guard(shared.lock);
        result.outage = result.outage || shared.result.outage;
        result.stopped = result.stopped || shared.result.stopped;
        if (result.exit == EXIT_OK) {
            result.exit = shared.result.exit;
            result.message = shared.result.message;
        }
    }
    result.totals.fetched += shared.fetched;
    result.totals.skipped += shared.skipped;
    result.totals.failed += shared.failed;
    result.totals.removed += shared.removed;
    result.totals.gone += shared.gone;
}

PassResult SyncPass::run() {
    PassResult result;
    std::vector<SyncItem> items;
    if (options_.dry_run) {
        // recover() would settle the ledger's rows: a dry run only reads it.
        if (plan(items, result)) preview(items, result);
        return result;
    }
    recover();
    if (plan(items, result) && !items.empty()) fetch(items, result);
    // A job that sees the stop between two documents just ends without recording it, so the signal
    // itself is asked here.
    if (stop_.requested()) result.stopped = true;
    return result;
}

}  // namespace mfpbox::sync
