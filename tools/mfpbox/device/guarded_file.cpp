#include "device/guarded_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/exit_code.h"

namespace mfpbox {

namespace {

bool owned_well(const struct stat& st) { return st.st_uid == geteuid() || st.st_uid == 0; }

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// One entry of the path: the file itself (below == nullptr and a file), or
// a directory holding the entry whose status is below (nullptr when that is
// not there yet).
void check_entry(const std::string& name, const struct stat& st, const struct stat* below,
                 const std::string& path, const std::string& what) {
    const std::string refused = what + " " + path + " is refused: ";
    if (!owned_well(st)) {
        throw CommandError(EXIT_CONFIG, refused + name + " belongs to another user (uid " +
                                            std::to_string(st.st_uid) +
                                            ") who may change it; keep " + what +
                                            " under directories of your own");
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return;
    // Nobody else may remove or rename what is ours in a sticky directory.
    const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    if (sticky && (below == nullptr || owned_well(*below))) return;
    throw CommandError(EXIT_CONFIG, refused + "others may write " + name + " (mode " +
                                        mode_text(st.st_mode) + "); chmod go-w " + name);
}

// Every directory from dir up to /, each holding the entry of `below`.
void check_directories(const std::string& dir, const struct stat* below, const std::string& path,
                       const std::string& what) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(dir.c_str(), nullptr),
                                                           &std::free);
    if (!real) return;
    struct stat held {};
    bool has_below = below != nullptr;
    if (has_below) held = *below;
    for (std::string at = real.get();; at = parent_of(at)) {
        struct stat st {};
        if (stat(at.c_str(), &st) != 0) return;
        check_entry(at, st, has_below ? &held : nullptr, path, what);
        if (at == "/") return;
        held = st;
        has_below = true;
    }
}

// The directories of the name given and, when a link leads elsewhere, of
// the file it leads to: both decide what is read.
void check_both_directories(const std::string& real, const struct stat& st, const std::string& path,
                            const std::string& what) {
    check_directories(parent_of(path), &st, path, what);
    if (!real.empty() && parent_of(real) != parent_of(path)) {
        check_directories(parent_of(real), &st, path, what);
    }
}

std::string real_path(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

void check_guarded_path(const std::string& path, const std::string& what) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        check_entry(path, st, nullptr, path, what);
        check_both_directories(real_path(path), st, path, what);
        return;
    }
    // Not there yet: what holds it, from the deepest directory that is there.
    std::string dir = parent_of(path);
    while (dir != "/" && dir != "." && stat(dir.c_str(), &st) != 0) dir = parent_of(dir);
    check_directories(dir, nullptr, path, what);
}

void check_guarded_file(int fd, const std::string& path, const std::string& what) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    check_entry(path, st, nullptr, path, what);
    // Where the open file really is, whatever its name leads to now.
    char real[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), real, sizeof real - 1);
    check_both_directories(
        n > 0 && real[0] == '/' ? std::string(real, static_cast<std::size_t>(n)) : real_path(path),
        st, path, what);
}

}  // namespace mfpbox
