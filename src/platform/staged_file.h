#pragma once

#include <cstddef>
#include <string>

#include "platform/local_file.h"

namespace tarnwick {

class LocalDirectory;

// A file that appears under its name whole or not at all. It is written under
// an exclusive temporary name in the same directory and renamed into place by
// commit(), replacing an earlier file of that name in one step; until then an
// earlier file stays as it was. Dropped unfinished (discard() or the
// destructor), the temporary file is removed. commit() flushes the data to
// the disk before the rename, so that after a crash the name holds either the
// earlier file or the whole new one, never an empty or partial file.
class StagedFile {
  public:
    explicit StagedFile(const LocalDirectory& dir) : dir_(dir) {}
    ~StagedFile() { discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Refuses a name that may not be replaced (LocalDirectory::may_replace)
    // and creates the temporary file. False with the path that failed in
    // `where` and the reason.
    bool open(const std::string& name, std::string& where, std::string& reason);
    bool write(const char* data, std::size_t n, std::string& where, std::string& reason);
    // Empties the file, to write it again from the start.
    bool rewind(std::string& where, std::string& reason);
    // Flushes, closes and renames the file into place; on failure the
    // temporary file is removed.
    bool commit(std::string& where, std::string& reason);
    // Closes and removes the temporary file; nothing when none is open.
    void discard();

    bool is_open() const { return file_.is_open(); }
    // The path the file will have: the directory's path and the name.
    std::string final_path() const;

  private:
    const LocalDirectory& dir_;
    std::string name_;
    std::string temporary_;
    LocalFile file_;
};

}  // namespace tarnwick
