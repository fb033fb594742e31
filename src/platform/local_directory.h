#pragma once

#include <string>

namespace tarnwick {

class LocalFile;

// The download directory, opened once and held, so that every file of a job
// is created in the directory the path named when the job began: a path
// swapped for another directory or a link later on does not carry the writes
// with it. The directory's own path is the caller's and is taken as it is
// (a link to a directory is fine); only the entries inside are never followed.
class LocalDirectory {
  public:
    // Opens dir ("." when null or empty). A failure is kept and reported by
    // ready() and every operation.
    explicit LocalDirectory(const char* dir);
    ~LocalDirectory();
    LocalDirectory(const LocalDirectory&) = delete;
    LocalDirectory& operator=(const LocalDirectory&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name: what the file is called in messages and results.
    std::string path_of(const std::string& name) const { return path_ + "/" + name; }
    // True when the directory is open; otherwise false with the directory's
    // path in `where` and the system's reason.
    bool ready(std::string& where, std::string& reason) const;

    // Whether a finished file may be put in place under `name`: true when
    // nothing of that name exists or it is a regular file of one link. A
    // symbolic link, a FIFO, a device, a socket, a directory or a file with
    // other hard links is refused (false, the path in `where`, why in
    // `reason`), so that nothing planted there is replaced or written through.
    bool may_replace(const std::string& name, std::string& where, std::string& reason) const;

    // Creates a new file of an unused name made from `name` (a leading "."
    // and the suffix kTemporarySuffix), exclusively; the name chosen goes to
    // `temporary`.
    bool create_temporary(const std::string& name, LocalFile& file, std::string& temporary,
                          std::string& where, std::string& reason) const;
    // Renames `temporary` to `name` (see may_replace), replacing a file of
    // that name in one step.
    bool rename(const std::string& temporary, const std::string& name, std::string& where,
                std::string& reason) const;
    // Removes the entry `name`; false when it could not be.
    bool remove(const std::string& name) const;

    // Splits a local path built as path_of() would ("dir/name") at its last
    // "/"; a path without one is a name in ".".
    static void split(const std::string& local, std::string& dir, std::string& name);

    // What every temporary name ends in, so that one left by a crash is known.
    static constexpr const char* kTemporarySuffix = ".tarnwick-part";

  private:
    std::string path_;
    int fd_ = -1;
    int open_error_ = 0;
};

}  // namespace tarnwick
