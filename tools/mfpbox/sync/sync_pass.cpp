#include "sync/sync_pass.h"

#include <exception>
#include <optional>
#include <thread>

#include "sync/document_store.h"
#include "sync/ledger.h"
#include "sync/stop_signal.h"
#include "sync/sync_job.h"
#include "tarnwick/lock_object.h"

namespace mfpbox::sync {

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
        if (const auto print = store_.fingerprint(row.file, false)) {
            ledger_.record_size(row.key, print->size);
        }
    }
}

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

bool SyncPass::plan(std::vector<SyncItem>& items, PassResult& result) {
    DeviceLink lister(link_, store_.dir(), stop_);
    std::optional<LinkOutcome> first_refusal;
    for (const BoxAddress& box : options_.boxes) {
        std::vector<DocEntry> docs;
        const LinkOutcome listed = lister.list(box, docs);
        if (!listed.ok() && (listed.stopped || is_outage(listed.exit))) {
            // The device is away or the pass stopped: no box can go on.
            fail(result, listed);
            return false;
        }
        if (!listed.ok()) {
            if (!first_refusal) first_refusal = listed;
            result.box_failures.push_back({box.text(), listed.exit, listed.message});
            continue;
        }
        for (DocEntry& doc : docs) plan_document(box, std::move(doc), items, result);
    }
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

void SyncPass::plan_document(const BoxAddress& box, DocEntry doc, std::vector<SyncItem>& items,
                             PassResult& result) {
    SyncItem item{box, std::move(doc), true, "", std::nullopt};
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
        if (!options_.remove) item.fetch = true;
    }
    items.push_back(std::move(item));
}

PassResult SyncPass::run() {
    PassResult result;
    recover();
    std::vector<SyncItem> items;
    if (plan(items, result) && !items.empty()) {
        JobShared shared(options_, link_, store_, ledger_, writer_, report_, stop_, items);
        const auto count = static_cast<unsigned int>(
            std::min<std::size_t>(std::max(1u, options_.jobs), items.size()));
        std::vector<SyncJob> jobs;
        jobs.reserve(count);
        for (unsigned int i = 0; i < count; ++i) jobs.emplace_back(shared, i);
        std::vector<std::thread> threads;
        for (SyncJob& job : jobs) threads.emplace_back([&job] { job.run(); });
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
    if (stop_.requested()) result.stopped = true;
    return result;
}

}  // namespace mfpbox::sync
