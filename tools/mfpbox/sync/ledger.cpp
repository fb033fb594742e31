#include "sync/ledger.h"

#include <sqlite3.h>

#include <memory>

#include "base/exit_code.h"

namespace mfpbox::sync {

namespace {

// Statements are prepared per call: a pass makes a few per document, next to
// a download that costs far more.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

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

std::string column_text(sqlite3_stmt* stmt, int column) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
}

constexpr const char* kKeyMatch = "device = ?1 AND box = ?2 AND name = ?3 AND save_date = ?4";

}  // namespace

Ledger::Ledger(const std::string& dir) : path_(dir + "/" + kFileName) {
    tarnwick::LockGuard guard(lock_);
    try {
        open();
    } catch (const CommandError&) {
        // No destructor runs after a constructor that threw.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

void Ledger::open() {
    if (sqlite3_open_v2(path_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        fail("cannot open");
    }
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
        " PRIMARY KEY (device, box, name, save_date))");
}

Ledger::~Ledger() {
    tarnwick::LockGuard guard(lock_);
    sqlite3_close_v2(db_);
}

void Ledger::fail(const std::string& what) {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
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

void Ledger::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("failed");
}

std::optional<LedgerEntry> Ledger::find(const LedgerKey& key) {
    tarnwick::LockGuard guard(lock_);
    Statement s;
    const std::string sql = std::string("SELECT file, state FROM documents WHERE ") + kKeyMatch;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) fail("failed");
    bind_key(s.stmt, key, 1);
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail("failed");
    return LedgerEntry{key, column_text(s.stmt, 0), column_text(s.stmt, 1)};
}

void Ledger::write(const std::string& sql, const LedgerKey& key, const std::string& value) {
    tarnwick::LockGuard guard(lock_);
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) fail("failed");
    bind_key(s.stmt, key, 1);
    if (sql.find("?5") != std::string::npos) {
        sqlite3_bind_blob(s.stmt, 5, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    if (sqlite3_step(s.stmt) != SQLITE_DONE) fail("cannot be written");
}

void Ledger::begin_store(const LedgerKey& key, const std::string& file) {
    write(
        "INSERT OR REPLACE INTO documents (device, box, name, save_date, file, state)"
        " VALUES (?1, ?2, ?3, ?4, ?5, 'storing')",
        key, file);
}

void Ledger::set_state(const LedgerKey& key, const char* state) {
    write(std::string("UPDATE documents SET state = CAST(?5 AS TEXT), changed = datetime('now')"
                      " WHERE ") +
              kKeyMatch,
          key, state);
}

void Ledger::mark_stored(const LedgerKey& key) { set_state(key, "stored"); }
void Ledger::mark_removed(const LedgerKey& key) { set_state(key, "removed"); }

void Ledger::forget(const LedgerKey& key) {
    write(std::string("DELETE FROM documents WHERE ") + kKeyMatch, key, "");
}

std::vector<LedgerEntry> Ledger::unfinished() {
    tarnwick::LockGuard guard(lock_);
    Statement s;
    const char* sql =
        "SELECT device, box, name, save_date, file, state FROM documents"
        " WHERE state = 'storing'";
    if (sqlite3_prepare_v2(db_, sql, -1, &s.stmt, nullptr) != SQLITE_OK) fail("failed");
    std::vector<LedgerEntry> rows;
    int rc = 0;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        LedgerEntry e;
        e.key = {column_text(s.stmt, 0), column_text(s.stmt, 1), column_text(s.stmt, 2),
                 column_text(s.stmt, 3)};
        e.file = column_text(s.stmt, 4);
        e.state = column_text(s.stmt, 5);
        rows.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) fail("failed");
    return rows;
}

}  // namespace mfpbox::sync
