/*
 * Writes a file under a temporary name and gives it its final name only on commit, so that
 * unfinished data stays out of that name; the order is open, then write or rewind, then commit or
 * discard.
 */
#include "platform/staged_file.h"

#include "platform/local_directory.h"

namespace tarnwick {

bool StagedFile::open(const std::string& name, std::string& where, std::string& reason) {
    discard();
    name_ = name;
    if (!dir_.may_replace(name, where, reason)) return false;
    return dir_.create_temporary(name, file_, temporary_, where, reason);
}

bool StagedFile::write(const char* data, std::size_t n, std::string& where, std::string& reason) {
    if (file_.write(data, n, reason)) return true;
    where = final_path();
    return false;
}

bool StagedFile::rewind(std::string& where, std::string& reason) {
    if (file_.rewind(reason)) return true;
    where = final_path();
    return false;
}

bool StagedFile::commit(std::string& where, std::string& reason) {
    where = final_path();
    // Data is flushed and the file closed before the rename, and the first failure skips the rest,
    // which leaves an existing file of that name as it was.
    if (!file_.sync(reason) || !file_.close(reason) ||
        !dir_.rename(temporary_, name_, where, reason)) {
        discard();
        return false;
    }
    // The temporary name is gone after the rename; clearing it makes a later discard do nothing.
    temporary_.clear();
    return true;
}

void StagedFile::discard() {
    if (temporary_.empty()) return;
    std::string ignored;
    file_.close(ignored);
    dir_.remove(temporary_);
    temporary_.clear();
}

std::string StagedFile::final_path() const { return dir_.path_of(name_); }

}  // namespace tarnwick
