#pragma once

// Stores one downloaded document in the folder: each page checked whole by
// its format (a damaged one fails the document, which stays on the device),
// its pages joined into one
// file (PDF, TIFF) or gathered in a folder (PNG, JPG) under a temporary
// name and synced, then its ledger row written as "storing", the rename
// into a free name made, the folder synced and the row marked "stored".
// Any thread: the store and the ledger take their own locks.

#include <string>
#include <vector>

#include "base/exit_code.h"
#include "sync/exec_runner.h"
#include "sync/ledger.h"
#include "sync/name_template.h"

namespace mfpbox::sync {

class DocumentStore;

struct StoreRequest {
    LedgerKey key;
    NameFields fields;
    std::vector<std::string> pages;  // downloaded page files, in order; removed when done
};

struct StoreOutcome {
    bool ok = false;
    ExitCode exit = EXIT_CANT_CREATE;  // when not ok: 76 for a damaged page
    std::string path;                  // the stored file or folder
    std::string failure;               // why it was not stored
    std::string note;                  // what --exec said when it failed
};

class DocumentWriter {
  public:
    DocumentWriter(DocumentStore& store, Ledger& ledger, const NameTemplate& names,
                   const std::string& type, const ExecRunner& exec)
        : store_(store), ledger_(ledger), names_(names), type_(type), exec_(exec) {}

    // Stores the document and runs --exec for it.
    StoreOutcome store(const StoreRequest& request) const;

  private:
    // Empty when every page is whole; else why not.
    std::string damaged_page(const std::vector<std::string>& pages) const;
    bool make_temp(const std::vector<std::string>& pages, std::string& temp,
                   std::string& failure) const;
    bool rename_into_place(const StoreRequest& request, const std::string& temp,
                           StoreOutcome& outcome) const;

    DocumentStore& store_;
    Ledger& ledger_;
    const NameTemplate& names_;
    const std::string type_;
    const ExecRunner& exec_;
};

}  // namespace mfpbox::sync
