#pragma once

// One pass of mfpbox sync: list each box, fetch every document the ledger
// does not hold yet with `jobs` links of their own, store each as one file
// (or a folder of pages), and with --remove remove from the device what is
// stored durably. Failures of single documents are reported and counted;
// the pass goes on.

#include <atomic>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "device/box_address.h"
#include "sync/device_link.h"
#include "sync/document_filter.h"
#include "sync/document_writer.h"
#include "sync/exec_runner.h"
#include "sync/name_template.h"
#include "sync/sync_report.h"

namespace mfpbox::sync {

class DocumentStore;
class Ledger;
struct SyncItem;

struct SyncOptions {
    std::vector<BoxAddress> boxes;
    std::string type = "pdf";   // pdf, tiff, png, jpg
    std::string name_template;  // empty: NameTemplate::default_for(type)
    bool remove = false;
    bool refetch = false;
    unsigned int jobs = 2;
    std::vector<std::string> exec;
    FilterRules filter;
    // Lists what would be stored and removed; stores, removes and records
    // nothing (the ledger is only read).
    bool dry_run = false;
    bool progress = false;  // the progress line on standard error (a terminal)
};

// A failure that the device's return may mend: unreachable, busy, slow.
inline bool is_outage(ExitCode code) { return code == EXIT_UNREACHABLE || code == EXIT_TEMPFAIL; }

// A box the pass could not list while the device answered (a wrong box
// password, a box removed): the other boxes go on.
struct BoxFailure {
    std::string box;
    ExitCode exit = EXIT_REFUSED;
    std::string message;
};

// How a pass ended, beyond its counts.
struct PassResult {
    PassTotals totals;
    // The pass could not even list a box: the device refused it (fatal for
    // watch when `refused`) or could not be reached.
    bool listing_failed = false;
    bool refused = false;
    // Some failure came from the device being unreachable, busy or slow.
    bool outage = false;
    bool stopped = false;
    // The boxes that failed alone; when every box failed so, also
    // `listing_failed` (the device refuses this client).
    std::vector<BoxFailure> box_failures;
    ExitCode exit = EXIT_OK;  // the first failure's code
    std::string message;      // and its text
};

class SyncPass {
  public:
    SyncPass(const SyncOptions& options, const LinkSettings& link, DocumentStore& store,
             Ledger& ledger, SyncReport& report, const StopSignal& stop);

    PassResult run();

  private:
    void recover();
    bool plan(std::vector<SyncItem>& items, PassResult& result);
    void plan_document(const BoxAddress& box, DocEntry doc, const DocumentFilter& filter,
                       std::vector<SyncItem>& items, PassResult& result);
    // Whether a listed document passes the filters; a date it could not
    // read is said in a note.
    bool taken(const BoxAddress& box, const DocEntry& doc, const DocumentFilter& filter);
    // --dry-run: the line of each planned item, counted as if done.
    void preview(const std::vector<SyncItem>& items, PassResult& result);
    // Runs the jobs over the planned items.
    void fetch(const std::vector<SyncItem>& items, PassResult& result);
    void fail(PassResult& result, const LinkOutcome& outcome);

    const SyncOptions& options_;
    const LinkSettings& link_;
    DocumentStore& store_;
    Ledger& ledger_;
    SyncReport& report_;
    const StopSignal& stop_;
    NameTemplate names_;
    ExecRunner exec_;
    DocumentWriter writer_;
};

}  // namespace mfpbox::sync
