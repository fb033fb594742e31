#pragma once

// The record in DIR of what sync has stored: one SQLite database
// (DIR/.mfpbox-sync.db, WAL mode, every change one committed transaction),
// one row per document keyed by device, box, document name and the device's
// save date. A document renamed or saved again on the device has a new key
// and is fetched again; a row outlives the file, so a file the user moved
// away is not fetched again.
//
// A row is written as "storing" with its file name before the file is
// renamed into place, and becomes "stored" once the rename is durable; a
// crash between the two leaves a "storing" row that the next pass settles
// (recover()). Thread-safe: one connection, taken under the ledger's lock.

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/lock_object.h"

struct sqlite3;

namespace mfpbox::sync {

struct LedgerKey {
    std::string device;
    std::string box;
    std::string name;
    std::string save_date;
};

struct LedgerEntry {
    LedgerKey key;
    std::string file;   // name inside DIR
    std::string state;  // "storing", "stored", "removed"
};

class Ledger {
  public:
    // The database file's name inside DIR.
    static constexpr const char* kFileName = ".mfpbox-sync.db";

    // Opens (creating) the ledger of dir. Throws CommandError (73) when the
    // database cannot be opened or is not one.
    explicit Ledger(const std::string& dir);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    std::optional<LedgerEntry> find(const LedgerKey& key);
    // Writes the row as "storing" with its file (replacing an older row).
    void begin_store(const LedgerKey& key, const std::string& file);
    void mark_stored(const LedgerKey& key);
    void mark_removed(const LedgerKey& key);
    void forget(const LedgerKey& key);
    // The rows still "storing".
    std::vector<LedgerEntry> unfinished();

  private:
    // Opens the database and makes its table.
    void open() TARNWICK_REQUIRES(lock_);
    void exec(const char* sql) TARNWICK_REQUIRES(lock_);
    // Runs one change keyed by ?1..?4, with `value` as ?5 where the
    // statement has one.
    void write(const std::string& sql, const LedgerKey& key, const std::string& value);
    void set_state(const LedgerKey& key, const char* state);
    [[noreturn]] void fail(const std::string& what) TARNWICK_REQUIRES(lock_);

    std::string path_;
    tarnwick::LockObject lock_;
    sqlite3* db_ TARNWICK_GUARDED_BY(lock_) = nullptr;
};

}  // namespace mfpbox::sync
