#include "sync/sync_pass.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <thread>

#include "sync/document_store.h"
#include "sync/ledger.h"
#include "sync/pdf_joiner.h"
#include "sync/stop_signal.h"
#include "sync/tiff_joiner.h"
#include "tarnwick/lock_object.h"

namespace mfpbox::sync {

namespace {

tarnwick::IMAGE_TYPE image_type_of(const std::string& type) {
    if (type == "tiff") return tarnwick::IMAGE_TYPE_TIFF;
    if (type == "png") return tarnwick::IMAGE_TYPE_PNG;
    if (type == "jpg") return tarnwick::IMAGE_TYPE_JPG;
    return tarnwick::IMAGE_TYPE_PDF;
}

bool is_outage(ExitCode code) { return code == EXIT_UNREACHABLE || code == EXIT_TEMPFAIL; }

// "page-001.png": numbered so that the pages sort in order.
std::string page_file(unsigned int page, const std::string& type) {
    char text[32];
    std::snprintf(text, sizeof text, "page-%03u.%s", page, type.c_str());
    return text;
}

}  // namespace

struct SyncPass::Item {
    BoxAddress box;
    DocEntry doc;
    bool fetch = true;  // false: stored before, only to be removed
    std::string stored_as;
};

// What the jobs share while a pass runs.
struct Shared {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> fetched{0}, skipped{0}, failed{0}, removed{0};
    tarnwick::LockObject lock;
    PassResult* result TARNWICK_GUARDED_BY(lock) = nullptr;
};

// One job thread: its own link, its own work folder, documents taken in turn.
class SyncPass::Job {
  public:
    Job(SyncPass& pass, Shared& shared, const std::vector<Item>& items, unsigned int index)
        : pass_(pass), shared_(shared), items_(items), index_(index) {}

    void run() {
        try {
            work_dir_ = pass_.store_.make_work_dir(index_);
            DeviceLink link(pass_.link_, work_dir_, pass_.stop_);
            link_ = &link;
            for (std::size_t i; (i = shared_.next++) < items_.size() && !pass_.stop_.requested();) {
                handle(items_[i]);
            }
            link_ = nullptr;
        } catch (const CommandError& e) {
            record(e.code(), e.what(), false);
        } catch (const std::exception& e) {
            record(EXIT_CANT_CREATE, e.what(), false);
        }
        if (!work_dir_.empty()) pass_.store_.remove_work_dir(work_dir_);
    }

  private:
    LedgerKey key_of(const Item& item) const {
        return {pass_.link_.device, item.box.text(), item.doc.name, item.doc.save_date};
    }

    void record(ExitCode code, const std::string& message, bool stopped) {
        tarnwick::LockGuard guard(shared_.lock);
        PassResult& r = *shared_.result;
        if (stopped) r.stopped = true;
        if (stopped) return;
        if (is_outage(code)) r.outage = true;
        if (r.exit == EXIT_OK) {
            r.exit = code;
            r.message = message;
        }
    }

    void handle(const Item& item) {
        DocumentLine line;
        line.box = item.box.text();
        line.name = item.doc.name;
        line.pages = item.doc.pages;
        std::string failure;
        ExitCode code = EXIT_OK;
        if (item.fetch) {
            if (!fetch(item, line, failure, code)) return finish(line, failure, code);
        } else {
            line.status = "skipped";
            line.path = item.stored_as;
            shared_.skipped++;
        }
        if (pass_.options_.remove) remove(item, line);
        pass_.report_.document(line);
    }

    void finish(DocumentLine& line, const std::string& failure, ExitCode code) {
        discard_pages();
        if (pass_.stop_.requested() && code == EXIT_INTERRUPTED) {
            record(code, failure, true);
            return;
        }
        line.status = "failed";
        line.reason = failure;
        shared_.failed++;
        record(code, failure, false);
        pass_.report_.document(line);
    }

    bool fetch(const Item& item, DocumentLine& line, std::string& failure, ExitCode& code) {
        if (item.doc.pages == 0) {
            failure = "the device reports no pages";
            code = EXIT_PROTOCOL;
            return false;
        }
        for (unsigned int page = 1; page <= item.doc.pages; ++page) {
            std::string path;
            const LinkOutcome got = link_->download(item.box, image_type_of(pass_.options_.type),
                                                    item.doc.name, page, path);
            if (got.stopped) {
                failure = "stopped";
                code = EXIT_INTERRUPTED;
                return false;
            }
            if (!got.ok()) {
                failure = got.message;
                code = got.exit;
                return false;
            }
            pages_.push_back(path);
        }
        if (!store(item, line, failure)) {
            code = EXIT_CANT_CREATE;
            return false;
        }
        discard_pages();
        shared_.fetched++;
        run_exec(line);
        return true;
    }

    // Makes the document under a temporary name: one joined file, or a
    // folder of the pages.
    bool make_temp(std::string& temp, std::string& failure) {
        const std::string& type = pass_.options_.type;
        DocumentStore& store = pass_.store_;
        if (type == "png" || type == "jpg") {
            if (!store.create_temp_folder(temp, failure)) return false;
            for (std::size_t i = 0; i < pages_.size(); ++i) {
                const std::string as = page_file(static_cast<unsigned int>(i + 1), type);
                if (!store.move_into(temp, pages_[i], as, failure)) return false;
            }
            pages_.clear();
            return store.sync_folder(temp, failure);
        }
        int fd = -1;
        if (!store.create_temp_file(temp, fd, failure)) return false;
        const bool joined =
            type == "tiff" ? join_tiff(pages_, fd, failure) : join_pdf(pages_, fd, failure);
        const bool synced = joined && fsync(fd) == 0;
        if (joined && !synced) failure = "cannot sync " + store.path_of(temp);
        close(fd);
        return synced;
    }

    bool store(const Item& item, DocumentLine& line, std::string& failure) {
        std::string temp;
        if (!make_temp(temp, failure)) {
            if (!temp.empty()) pass_.store_.discard(temp);
            return false;
        }
        const LedgerKey key = key_of(item);
        const std::string base = pass_.names_.render(
            {item.box.text(), item.doc.name, item.doc.save_date, item.doc.pages});
        for (;;) {
            const std::string name = pass_.store_.reserve(base);
            // Written before the rename: a crash after it is settled by the
            // next pass's recovery, which finds the file under this name.
            pass_.ledger_.begin_store(key, name);
            const bool done = pass_.store_.commit(temp, name, failure);
            const int error = errno;
            pass_.store_.release(name);
            if (done) {
                pass_.ledger_.mark_stored(key);
                line.path = pass_.store_.path_of(name);
                return true;
            }
            if (error != EEXIST) {
                pass_.ledger_.forget(key);
                pass_.store_.discard(temp);
                return false;
            }
        }
    }

    void run_exec(DocumentLine& line) {
        if (!pass_.exec_.enabled()) return;
        std::string reason;
        if (!pass_.exec_.run(line.path, reason)) line.reason = reason;
    }

    void remove(const Item& item, DocumentLine& line) {
        const LinkOutcome gone = link_->remove(item.box, item.doc.name);
        if (gone.ok()) {
            pass_.ledger_.mark_removed(key_of(item));
            line.removed = true;
            shared_.removed++;
            return;
        }
        if (gone.stopped) return record(EXIT_INTERRUPTED, "stopped", true);
        line.reason = "not removed: " + gone.message;
        record(gone.exit, gone.message, false);
        shared_.failed++;
    }

    void discard_pages() {
        for (const std::string& page : pages_) unlink(page.c_str());
        pages_.clear();
    }

    SyncPass& pass_;
    Shared& shared_;
    const std::vector<Item>& items_;
    const unsigned int index_;
    std::string work_dir_;
    DeviceLink* link_ = nullptr;
    std::vector<std::string> pages_;
};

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
      exec_(options.exec) {}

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

bool SyncPass::plan(std::vector<Item>& items, PassResult& result) {
    DeviceLink lister(link_, store_.dir(), stop_);
    for (const BoxAddress& box : options_.boxes) {
        std::vector<DocEntry> docs;
        const LinkOutcome listed = lister.list(box, docs);
        if (!listed.ok()) {
            fail(result, listed);
            return false;
        }
        for (DocEntry& doc : docs) {
            Item item{box, std::move(doc), true, ""};
            const auto known =
                ledger_.find({link_.device, box.text(), item.doc.name, item.doc.save_date});
            if (known && !(options_.refetch && !store_.exists(known->file))) {
                item.fetch = false;
                item.stored_as = store_.path_of(known->file);
                if (!options_.remove) {
                    report_.document({"skipped", box.text(), item.doc.name, item.stored_as,
                                      item.doc.pages, "", false});
                    result.totals.skipped++;
                    continue;
                }
            }
            items.push_back(std::move(item));
        }
    }
    return true;
}

PassResult SyncPass::run() {
    PassResult result;
    recover();
    std::vector<Item> items;
    if (plan(items, result) && !items.empty()) {
        Shared shared;
        {
            tarnwick::LockGuard guard(shared.lock);
            shared.result = &result;
        }
        const auto count = static_cast<unsigned int>(
            std::min<std::size_t>(std::max(1u, options_.jobs), items.size()));
        std::vector<Job> jobs;
        jobs.reserve(count);
        for (unsigned int i = 0; i < count; ++i) jobs.emplace_back(*this, shared, items, i);
        std::vector<std::thread> threads;
        for (Job& job : jobs) threads.emplace_back([&job] { job.run(); });
        for (std::thread& t : threads) t.join();
        result.totals.fetched += shared.fetched;
        result.totals.skipped += shared.skipped;
        result.totals.failed += shared.failed;
        result.totals.removed += shared.removed;
    }
    if (stop_.requested()) result.stopped = true;
    return result;
}

}  // namespace mfpbox::sync
