#pragma once

#include <string>

namespace tarnwick {

class LocalFile;

// The download directory, opened once and held, so that every file of a job
// is created in the directory the path named when the job began: a path
// swapped for another directory or a link later on does not carry the writes
// with it. The directory's own path is the caller's and is taken as it is
// (a link to a directory is fine); only the files inside are never followed.
class LocalDirectory {
  public:
    // Opens dir ("." when null or empty). A failure is kept and reported by
    // create.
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

    // Creates (or truncates) the file `name`, one component, in the
    // directory. False with the path that failed in `where` (the directory
    // when it could not be opened, otherwise the file) and the reason.
    bool create(const std::string& name, LocalFile& file, std::string& where,
                std::string& reason) const;

    // Splits a local path built as path_of() would ("dir/name") at its last
    // "/"; a path without one is a name in ".".
    static void split(const std::string& local, std::string& dir, std::string& name);

  private:
    std::string path_;
    int fd_ = -1;
    int open_error_ = 0;
};

}  // namespace tarnwick
