/*
 * Keeps one SQLite row per document, keyed by device, box, name and save date, and moves it
 * through the states "storing", "stored" and "removed". The constructor opens the database either
 * for writing, creating or migrating the table, or for looking only, where db_ stays null if there
 * is no file. Lookups go through find and rows_where, changes through write; each takes lock_ for
 * the whole life of its statement. Errors in opening, preparing or stepping end in fail, which
 * throws CommandError.
 */
#include "sync/ledger.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <memory>

#include "base/exit_code.h"

namespace mfpbox::sync {

namespace {

// Statements are prepared per call: a pass makes a few per document, next to
// a download that costs far more.
struct Statement {
    // Finalized on each way out, a throw included. Callers declare it after their lock guard, so
    // it is finalized before the lock is released.
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Fills four parameters in a row from first on. kKeyMatch and the INSERT expect them at ?1 to ?4,
// so a statement's own values start at ?5.
void bind_key(sqlite3_stmt* stmt, const LedgerKey& key, int first) {
    sqlite3_bind_text(stmt, first, key.device.data(), static_cast<int>(key.device.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, first + 1, key.box.data(), static_cast<int>(key.box.size()),
                      SQLITE_TRANSIENT);
    // A blob: the device's name may hold any byte, NUL included.
    sqlite3_bind_blob(stmt, first + 2, key.name.data(), static_cast<int>(key.name.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, first + 3, key.save_date.data(), static_cast<int>(key.save_date.size()),
                      SQLITE_TRANSIENT);
}

// Reads by length, so a NUL inside a name survives. SQLite returns a null pointer for an SQL NULL
// and for an empty blob; both become an empty string.
std::string column_text(sqlite3_stmt* stmt, int column) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
}

constexpr const char* kKeyMatch = "device = ?1 AND box = ?2 AND name = ?3 AND save_date = ?4";
// row_of reads these by position, from 0 for device to 7 for digest; change the two together.
constexpr const char* kColumns = "device, box, name, save_date, file, state, size, digest";

// A row selected as kColumns.
LedgerEntry row_of(sqlite3_stmt* stmt) {
    LedgerEntry e;
    e.key = {column_text(stmt, 0), column_text(stmt, 1), column_text(stmt, 2),
             column_text(stmt, 3)};
    e.file = column_text(stmt, 4);
    e.state = column_text(stmt, 5);
    // A NULL size is unknown, not zero, so e.size is left untouched then.
    if (sqlite3_column_type(stmt, 6) != SQLITE_NULL) {
        e.size = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 6));
    }
    e.digest = column_text(stmt, 7);
    return e;
}

}  // namespace

Ledger::Ledger(const std::string& dir) : Ledger(dir, false) {}

// Opens the ledger in dir. With look_only nothing is created or migrated.
Ledger::Ledger(const std::string& dir, bool look_only) : path_(dir + "/" + kFileName) {
    tarnwick::LockGuard guard(lock_);
    try {
        if (look_only) {
            open_to_read();
        } else {
            open();
        }
    } catch (const CommandError&) {
        // No destructor runs after a constructor that threw.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

void Ledger::open() {
    // Even a failed open normally leaves a handle in db_, which fail needs for its message and the
    // constructor closes.
    if (sqlite3_open_v2(path_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        fail("cannot open");
    }
    // Set before the first statement, so that those below wait up to 10000 ms for another
    // connection's lock.
    sqlite3_busy_timeout(db_, 10000);
    // WAL keeps a crash from damaging committed rows; FULL makes each commit
    // durable before the device is told to remove anything.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec(
        "CREATE TABLE IF NOT EXISTS documents ("
        " device TEXT NOT NULL, box TEXT NOT NULL, name BLOB NOT NULL,"
        " save_date TEXT NOT NULL, file BLOB NOT NULL, state TEXT NOT NULL,"
        " changed TEXT NOT NULL DEFAULT (datetime('now')),"
        " size INTEGER, digest TEXT,"
        " PRIMARY KEY (device, box, name, save_date))");
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so columns it lacks are added
    // here.
    migrate();
}

void Ledger::open_to_read() {
    struct stat seen {};
    // A missing ledger is no error when only looking: db_ stays null, and find and rows_where
    // answer as for an empty table. write has no such case and needs a ledger opened for writing.
    if (stat(path_.c_str(), &seen) != 0 && errno == ENOENT) return;
    // The folder is locked (DocumentStore): nobody writes the ledger now, so
    // it is read as immutable, which makes no -wal or -shm file. A -wal file
    // left by a crash holds rows: then it is read the ordinary way.
    const bool wal_left = stat((path_ + "-wal").c_str(), &seen) == 0 && seen.st_size > 0;
    std::string uri = "file:";
    for (char c : path_) {
        // In a URI '?' starts the parameters, '#' the fragment and '%' an escape, so a folder
        // "a?b" is written as "a%3Fb". The buffer fits '%', two hex digits and the closing NUL.
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += wal_left ? "?mode=ro" : "?mode=ro&immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db_,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        fail("cannot be read");
    }
    sqlite3_busy_timeout(db_, 10000);
}

// Adds size and digest to a table made without them. Rows already there get NULL in both, which
// unsized() later finds by the size.
void Ledger::migrate() {
    Statement s;
    if (sqlite3_prepare_v2(db_,
                           "SELECT 1 FROM pragma_table_info('documents')"
                           " WHERE name = 'digest'",
                           -1, &s.stmt, nullptr) != SQLITE_OK) {
        fail("failed");
    }
    const int rc = sqlite3_step(s.stmt);
    // digest is there, and as both columns come in one transaction, so is size.
    if (rc == SQLITE_ROW) return;
    if (rc != SQLITE_DONE) fail("failed");
    // One transaction: a ledger never has one column without the other.
    exec("BEGIN IMMEDIATE");
    if (sqlite3_exec(db_,
                     "ALTER TABLE documents ADD COLUMN size INTEGER;"
                     " ALTER TABLE documents ADD COLUMN digest TEXT; COMMIT",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        // ALTER TABLE may have failed after BEGIN; the open transaction must not stay on the
        // connection.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        fail("cannot be updated");
    }
}

Ledger::~Ledger() {
    tarnwick::LockGuard guard(lock_);
    sqlite3_close_v2(db_);
}

// Throws CommandError with SQLite's own message and a hint that fits the cause. Call it right
// after the failing call and with lock_ held, since the message belongs to the connection's latest
// call.
void Ledger::fail(const std::string& what) {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    // Keeps the primary code when an extended one is given: 266, a failed read, is 10 + 256 and
    // becomes 10, SQLITE_IOERR.
    const int code = db_ != nullptr ? sqlite3_errcode(db_) & 0xff : SQLITE_NOMEM;
    const char* hint = "check that DIR is writable, or move the damaged file away";
    if (code == SQLITE_FULL || code == SQLITE_IOERR) {
        hint = "make room on the disk of DIR and check that DIR is writable";
    } else if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        hint = "move the damaged file away";
    }
    throw CommandError(EXIT_CANT_CREATE,
                       "the ledger " + path_ + " " + what + ": " + reason + "; " + hint);
}

// Takes no lock itself; it runs while the constructor holds lock_.
void Ledger::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("failed");
}

std::optional<LedgerEntry> Ledger::find(const LedgerKey& key) {
    tarnwick::LockGuard guard(lock_);
    if (db_ == nullptr) return std::nullopt;  // a dry run's folder without a ledger
    Statement s;
    const std::string sql =
        std::string("SELECT ") + kColumns + " FROM documents WHERE " + kKeyMatch;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) fail("failed");
    bind_key(s.stmt, key, 1);
    const int rc = sqlite3_step(s.stmt);
    // The key is the primary key, so there is one row or none, and a single step settles it.
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail("failed");
    return row_of(s.stmt);
}

// Runs one changing statement, which commits by itself. The key is bound first, then bind, if
// given, adds the values from ?5 on. A key that matches no row changes nothing and is not an
// error.
void Ledger::write(const std::string& sql, const LedgerKey& key,
                   const std::function<void(sqlite3_stmt*)>& bind) {
    tarnwick::LockGuard guard(lock_);
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) fail("failed");
    bind_key(s.stmt, key, 1);
    if (bind) bind(s.stmt);
    if (sqlite3_step(s.stmt) != SQLITE_DONE) fail("cannot be written");
}

// REPLACE drops an earlier row with the same key, whatever its state, so storing a document again
// starts over at "storing" with the new file name and a fresh changed time.
void Ledger::begin_store(const LedgerKey& key, const std::string& file, const Fingerprint& print) {
    write(
        "INSERT OR REPLACE INTO documents (device, box, name, save_date, file, state, size, digest)"
        " VALUES (?1, ?2, ?3, ?4, ?5, 'storing', ?6, ?7)",
        key, [&](sqlite3_stmt* stmt) {
            sqlite3_bind_blob(stmt, 5, file.data(), static_cast<int>(file.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(print.size));
            sqlite3_bind_text(stmt, 7, print.sha256.data(), static_cast<int>(print.sha256.size()),
                              SQLITE_TRANSIENT);
        });
}

// state must be a literal or outlive the call: SQLITE_STATIC makes SQLite use the pointer without
// copying the text.
void Ledger::set_state(const LedgerKey& key, const char* state) {
    write(std::string("UPDATE documents SET state = ?5, changed = datetime('now') WHERE ") +
              kKeyMatch,
          key,
          [state](sqlite3_stmt* stmt) { sqlite3_bind_text(stmt, 5, state, -1, SQLITE_STATIC); });
}

// Fills in a size that is still NULL. The condition keeps a recorded one from being overwritten,
// so calling it twice does no harm.
void Ledger::record_size(const LedgerKey& key, std::uint64_t size) {
    write(std::string("UPDATE documents SET size = ?5 WHERE size IS NULL AND ") + kKeyMatch, key,
          [size](sqlite3_stmt* stmt) {
              sqlite3_bind_int64(stmt, 5, static_cast<sqlite3_int64>(size));
          });
}

void Ledger::mark_stored(const LedgerKey& key) { set_state(key, "stored"); }
void Ledger::mark_removed(const LedgerKey& key) { set_state(key, "removed"); }

void Ledger::forget(const LedgerKey& key) {
    write(std::string("DELETE FROM documents WHERE ") + kKeyMatch, key);
}

// condition is pasted into the SQL as it stands, so pass fixed text, never a value from a device
// or a file name.
std::vector<LedgerEntry> Ledger::rows_where(const char* condition) {
    tarnwick::LockGuard guard(lock_);
    if (db_ == nullptr) return {};
    Statement s;
    const std::string sql =
        std::string("SELECT ") + kColumns + " FROM documents WHERE " + condition;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) fail("failed");
    std::vector<LedgerEntry> rows;
    int rc = 0;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) rows.push_back(row_of(s.stmt));
    // The loop also ends on an error; without this check a list cut short would pass for a
    // complete one.
    if (rc != SQLITE_DONE) fail("failed");
    return rows;
}

// Rows whose store began but was not marked "stored": after a crash in between, or when
// DocumentWriter renamed the file but could not sync the folder.
std::vector<LedgerEntry> Ledger::unfinished() { return rows_where("state = 'storing'"); }

// Stored rows without a size, such as those from before migrate added the column; record_size
// fills them in.
std::vector<LedgerEntry> Ledger::unsized() {
    return rows_where("state = 'stored' AND size IS NULL");
}

}  // namespace mfpbox::sync
