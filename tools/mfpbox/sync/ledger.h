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
// (recover()). Each row also holds the stored file's size and SHA-256
// (Fingerprint), taken before the rename, so that a later pass can tell
// whether the file is still the one stored before it removes the device's
// copy. Rows of ledgers made before that have neither: the pass records the
// size it finds once (record_size), and such a row never gets a digest.
// Thread-safe: one connection, taken under the ledger's lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sync/fingerprint.h"

#include "tarnwick/lock_object.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mfpbox::sync {

struct LedgerKey {
    std::string device;
    std::string box;
    std::string name;
    std::string save_date;
};

struct LedgerEntry {
    LedgerKey key;
    std::string file;                   // name inside DIR
    std::string state;                  // "storing", "stored", "removed"
    std::optional<std::uint64_t> size;  // of the stored file; none in old rows
    std::string digest;                 // its SHA-256 in hex; empty in old rows
};

class Ledger {
  public:
    // The database file's name inside DIR.
    static constexpr const char* kFileName = ".mfpbox-sync.db";

    // Opens (creating) the ledger of dir. Throws CommandError (73) when the
    // database cannot be opened or is not one.
    explicit Ledger(const std::string& dir);
    // With `look_only` (a dry run) the ledger is opened for reading only,
    // never made: without its file it holds no row.
    Ledger(const std::string& dir, bool look_only);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    std::optional<LedgerEntry> find(const LedgerKey& key);
    // Writes the row as "storing" with its file and what the file is
    // (replacing an older row).
    void begin_store(const LedgerKey& key, const std::string& file, const Fingerprint& print);
    void mark_stored(const LedgerKey& key);
    void mark_removed(const LedgerKey& key);
    void forget(const LedgerKey& key);
    // The rows still "storing".
    std::vector<LedgerEntry> unfinished();
    // The "stored" rows that hold no size (written before sizes were kept).
    std::vector<LedgerEntry> unsized();
    void record_size(const LedgerKey& key, std::uint64_t size);

  private:
    // Opens the database and makes its table.
    void open() TARNWICK_REQUIRES(lock_);
    void open_to_read() TARNWICK_REQUIRES(lock_);
    void exec(const char* sql) TARNWICK_REQUIRES(lock_);
    // Adds the size and digest columns to a ledger made without them.
    void migrate() TARNWICK_REQUIRES(lock_);
    // Runs one change keyed by ?1..?4; `bind` binds the statement's further
    // values (?5...).
    void write(const std::string& sql, const LedgerKey& key,
               const std::function<void(sqlite3_stmt*)>& bind = {});
    std::vector<LedgerEntry> rows_where(const char* condition);
    void set_state(const LedgerKey& key, const char* state);
    [[noreturn]] void fail(const std::string& what) TARNWICK_REQUIRES(lock_);

    std::string path_;
    tarnwick::LockObject lock_;
    sqlite3* db_ TARNWICK_GUARDED_BY(lock_) = nullptr;
};

}  // namespace mfpbox::sync
