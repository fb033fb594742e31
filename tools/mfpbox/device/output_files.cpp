/*
 * Brings received files to their final names without leaving partial ones there or overwriting by
 * accident. A target is resolved to a directory, a single file or standard output; the constructor
 * then makes a locked staging directory for downloads to arrive in. place checks each finished
 * file and moves it out under the clobber rule, or copies it to standard output. The destructor
 * removes what is left in staging. The lock, held for the object's lifetime, is how other runs
 * tell a live staging directory from an abandoned one.
 */
#include "device/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "base/exit_code.h"
#include "term/interrupt.h"

namespace mfpbox {

namespace {

// How many numbered names are tried beside a taken one.
constexpr int kMaxNumber = 9999;
constexpr const char* kStagingPrefix = ".mfpbox-partial-";

// Adds the text for the current errno, so it must be reached before another library call can
// change that value.
[[noreturn]] void fail(const std::string& what) {
    throw CommandError(EXIT_CANT_CREATE,
                       what + ": " + std::strerror(errno) +
                           "; choose a writable --output-dir DIR with room for the files");
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "report_1.PDF" with number 2: "report_1-2.PDF".
std::string numbered(const std::string& name, int number) {
    const std::size_t dot = name.rfind('.');
    // A dot at the very start does not count as an extension: ".scan" becomes ".scan-1", as "scan"
    // becomes "scan-1".
    const std::size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, stem) + "-" + std::to_string(number) + name.substr(stem);
}

}  // namespace

void make_output_dir(const std::string& dir) {
    const std::string path = dir.empty() ? "." : dir;
    // Creates the levels from the top down: "a/b" makes "a", then "a/b". Starting at 1 keeps the
    // leading slash of an absolute path from giving an empty name.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string level = path.substr(0, pos);
            if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
                fail("cannot create the output directory " + path);
            }
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        access(path.c_str(), W_OK | X_OK) != 0) {
        if (errno == 0) errno = ENOTDIR;
        fail("cannot write files into " + path);
    }
}

OutputTarget OutputTarget::resolve(const std::string& output, const std::string& output_dir,
                                   bool one_file) {
    OutputTarget target;
    target.dir = output_dir.empty() ? "." : output_dir;
    if (output.empty()) return target;
    if (output == "-") {
        target.dir = "-";
        return target;
    }
    // A relative output is taken inside output_dir, an absolute one as it stands. output is not
    // empty at this point, so path.back() below is valid.
    const std::string path =
        output_dir.empty() || output[0] == '/' ? output : output_dir + "/" + output;
    struct stat st {};
    if (path.back() == '/' || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        target.dir = path;
        return target;
    }
    if (!one_file) {
        throw CommandError(EXIT_USAGE, "-o " + output +
                                           " names one file, and this command makes several; "
                                           "give a directory: --output-dir " +
                                           output + " (or -o " + output + "/)");
    }
    const std::size_t slash = path.rfind('/');
    // "out/a.pdf" splits into "out" and "a.pdf", "a.pdf" into "." and "a.pdf", and "/a.pdf" keeps
    // "/" as its directory instead of an empty string.
    target.dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    target.file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return target;
}

OutputFiles::OutputFiles(const OutputTarget& target, Clobber clobber)
    : OutputFiles(target.dir, clobber) {
    // Set in the body because a constructor that delegates may have no other initialisers.
    file_ = target.file;
}

std::string OutputFiles::one_file_hint() const {
    return to_stdout_ ? "-o - writes one file to standard output"
                      : "-o " + dir_ + "/" + file_ + " names one file";
}

namespace {

// Removes the staging directories in dir that no living run holds.
void remove_stale_staging(const std::string& dir) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> stale;
    const std::size_t prefix = std::strlen(kStagingPrefix);
    while (const dirent* entry = readdir(listing)) {
        if (std::strncmp(entry->d_name, kStagingPrefix, prefix) != 0) continue;
        const std::string path = dir + "/" + entry->d_name;
        // O_NOFOLLOW refuses a symbolic link with a matching name, so the removal below cannot be
        // led to a directory elsewhere.
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Its owner holds the lock while it lives; a free one was left by
        // a process that died (kill -9).
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        close(fd);
    }
    closedir(listing);
}

}  // namespace

OutputFiles::OutputFiles(const std::string& dir, Clobber clobber)
    : dir_(dir.empty() ? "." : dir), to_stdout_(dir == "-"), clobber_(clobber) {
    std::string prefix;
    if (to_stdout_) {
        const char* tmp = std::getenv("TMPDIR");
        prefix = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/mfpbox-";
    } else {
        make_output_dir(dir_);
        remove_stale_staging(dir_);
        // Staging inside the output directory keeps both on one file system, so a finished file
        // can be renamed into place instead of copied.
        prefix = dir_ + "/" + kStagingPrefix;
    }
    for (;;) {
        std::string pattern = prefix + "XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) fail("cannot create a directory in " + dir_);
        staging_fd_ = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (staging_fd_ < 0) fail("cannot open " + pattern);
        // Locked before anything is written into it; another run that
        // swept it away in the moment before finds it locked from now on.
        struct stat st {};
        // A lock can also be gained on a directory that has just been deleted. Its link count is
        // then 0, and the loop starts again with a new one.
        if (flock(staging_fd_, LOCK_EX) == 0 && fstat(staging_fd_, &st) == 0 && st.st_nlink > 0) {
            staging_ = pattern;
            break;
        }
        close(staging_fd_);
    }
    Interrupt::set_partial_dir(staging_);
}

// The descriptor is closed last: closing it frees the lock, and another run could then start
// removing the same directory.
OutputFiles::~OutputFiles() {
    Interrupt::set_partial_dir("");
    std::error_code ignored;
    std::filesystem::remove_all(staging_, ignored);
    close(staging_fd_);
}

// Returns false only when the target name is taken and replace is off; other failures throw. The
// kernel tests and takes the name in one step, so a file created by another process in between is
// not lost.
bool OutputFiles::move_to(const std::string& saved, const std::string& target, bool replace) const {
    if (replace) {
        if (rename(saved.c_str(), target.c_str()) != 0) fail("cannot save " + target);
        return true;
    }
    if (renameat2(AT_FDCWD, saved.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) fail("cannot save " + target);
    // A file system without renameat2's flags: a new link never replaces.
    if (link(saved.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail("cannot save " + target);
    }
    unlink(saved.c_str());
    return true;
}

// Consumes the saved file: it is moved, copied out or deleted, and a damaged one is deleted before
// the throw. The result tells which name was used and whether an existing file was in the way.
OutputFiles::Placed OutputFiles::place(const std::string& saved) {
    const std::string damage = check_ ? check_page(saved, *check_) : "";
    if (!damage.empty()) {
        unlink(saved.c_str());
        throw CommandError(EXIT_PROTOCOL, base_name(saved) + " arrived damaged (" + damage +
                                              "); no file of it was kept; try again, and check "
                                              "the way to the device (a proxy, a cable) if it "
                                              "happens again");
    }
    if (to_stdout_) {
        copy_to_stdout(saved);
        placed_.push_back("-");
        return {"-", "", false};
    }
    const std::string name = file_.empty() ? base_name(saved) : file_;
    const std::string target = dir_ + "/" + name;
    // A name this run already used is never replaced, --overwrite or not.
    const bool ours = std::find(placed_.begin(), placed_.end(), target) != placed_.end();
    // With kOverwrite and two files called "a.pdf" in one run, the first replaces an older "a.pdf"
    // and the second becomes "a-1.pdf".
    const bool replace = clobber_ == Clobber::kOverwrite && !ours;
    if (move_to(saved, target, replace)) {
        placed_.push_back(target);
        return {target, "", false};
    }
    // Skipping applies to files from before this run. A clash with a name placed by this run goes
    // on to the numbered names, so neither file is lost.
    if (clobber_ == Clobber::kSkip && !ours) {
        unlink(saved.c_str());
        return {target, "", true};
    }
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string other = dir_ + "/" + numbered(name, number);
        if (move_to(saved, other, false)) {
            placed_.push_back(other);
            return {other, target, false};
        }
    }
    // The last failed move only reported a taken name, so errno is set again for the message.
    errno = EEXIST;
    fail("cannot save " + target + " under a free name");
}

void OutputFiles::copy_to_stdout(const std::string& saved) {
    const int fd = open(saved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot read " + saved);
    // The bytes go straight to the descriptor, past the stream's buffer. Text still waiting in
    // std::cout would otherwise come out after them.
    std::cout.flush();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            fail("cannot read " + saved);
        }
        if (n == 0) break;
        // write may take fewer bytes than offered, for instance on a pipe, so the rest is sent
        // again from done onwards. An interrupted call leaves done unchanged and is simply
        // repeated.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                write(STDOUT_FILENO, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                close(fd);
                fail("cannot write to standard output");
            }
            done += w;
        }
    }
    close(fd);
    unlink(saved.c_str());
}

}  // namespace mfpbox
