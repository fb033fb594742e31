#pragma once

// The folder sync stores documents in. Every document is made under a
// temporary name in the folder itself (".mfpbox-tmp-..."), written and
// fsynced there, and only then renamed to its final name, never over an
// existing entry, and the folder fsynced: a crash leaves either the finished
// file under its final name or a temporary that the next pass sweeps away.
//
// The folder is held open and locked (flock) while the store lives, so two
// syncs never work in one folder at once. Names are reserved in the process
// while a document is being stored, so parallel jobs never pick the same one.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sync/fingerprint.h"
#include "tarnwick/lock_object.h"

namespace mfpbox::sync {

struct LedgerEntry;

class DocumentStore {
  public:
    // The prefix of every temporary entry sync makes in the folder.
    static constexpr const char* kTempPrefix = ".mfpbox-tmp-";

    // Opens and locks dir (creating it when missing). Throws CommandError:
    // 73 when it cannot be made or written, 75 when another sync holds it.
    explicit DocumentStore(const std::string& dir) : DocumentStore(dir, false) {}
    // With `look_only` (a dry run) dir is not made and need not be writable
    // (it is locked all the same); a folder that does not exist holds nothing.
    DocumentStore(const std::string& dir, bool look_only);
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path_of(const std::string& name) const { return dir_ + "/" + name; }

    // Removes every temporary entry left by an earlier run.
    void sweep();
    // A fresh empty directory for a job's downloaded pages.
    std::string make_work_dir(unsigned int job);
    // Removes the work directory made by make_work_dir and what it holds.
    void remove_work_dir(const std::string& path);

    // A temporary file (opened for reading and writing: libtiff reads back
    // what it wrote; its descriptor in fd) or folder
    // in the folder; false with the reason.
    bool create_temp_file(std::string& name, int& fd, std::string& reason);
    bool create_temp_folder(std::string& name, std::string& reason);
    // Moves a downloaded page into a temporary folder as `as` and fsyncs it.
    bool move_into(const std::string& folder, const std::string& page_path, const std::string& as,
                   std::string& reason);
    // fsyncs a temporary folder's own entry list.
    bool sync_folder(const std::string& folder, std::string& reason);
    // Removes a temporary entry (file or folder).
    void discard(const std::string& name);

    // The first of base, base-2, base-3, ... that is neither in the folder
    // nor reserved, reserved now.
    std::string reserve(const std::string& base);
    void release(const std::string& name);

    // Renames the temporary to `name` without replacing anything, then
    // fsyncs the folder. False (errno EEXIST) when the name was taken
    // meanwhile, or with the reason.
    bool commit(const std::string& temp, const std::string& name, std::string& reason);

    bool exists(const std::string& name) const;
    // What the entry `name` (a temporary or a stored one) is now; nullopt
    // with errno when it is not there or cannot be read.
    std::optional<Fingerprint> fingerprint(const std::string& name, bool with_digest) const;
    // Whether the row's file is still in the folder as it was stored: its
    // size, and with with_digest its SHA-256 where the row has one. Empty
    // when it is; else why not ("DIR/x is gone").
    std::string check_stored(const LedgerEntry& row, bool with_digest) const;

  private:
    std::string temp_name();

    std::string dir_;
    int dir_fd_ = -1;
    tarnwick::LockObject lock_;
    std::set<std::string> reserved_ TARNWICK_GUARDED_BY(lock_);
    unsigned long counter_ TARNWICK_GUARDED_BY(lock_) = 0;
};

}  // namespace mfpbox::sync
