/*
 * Computes the size and SHA-256 of a stored document relative to an open directory. fingerprint_at
 * looks at the entry's type and sends a folder to folder_fingerprint and anything else to
 * take_file, which refuses what is not a regular file. File bytes flow from take_file through
 * add_file into a DigestContext, whose hex() ends the calculation. For a folder, each page gets a
 * context of its own, and the page's result is fed as one record into the folder's context.
 */
#include "sync/fingerprint.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace mfpbox::sync {

namespace {

// Holds one running SHA-256. A failure in any step clears ok for good, so callers need not check
// add(): hex() gives nullopt in the end.
struct DigestContext {
    DigestContext() : ctx(EVP_MD_CTX_new()) {
        // The default of ok is already set when this body runs, so a false written here stays.
        if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) ok = false;
    }
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
    // A copy would free the same ctx twice.
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;

    void add(const void* data, std::size_t size) {
        if (ok && EVP_DigestUpdate(ctx, data, size) != 1) ok = false;
    }
    // Ends the calculation, so it is called once, after the last add().
    std::optional<std::string> hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok || EVP_DigestFinal_ex(ctx, digest, &length) != 1) return std::nullopt;
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            // High half first: the byte 0xaf becomes "af", and the 32 bytes of a SHA-256 give 64
            // digits.
            text += kDigits[digest[i] >> 4];
            text += kDigits[digest[i] & 0xf];
        }
        return text;
    }

    EVP_MD_CTX* ctx;
    bool ok = true;
};

// Adds the bytes of the open file fd; false when a read fails.
bool add_file(DigestContext& digest, int fd) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        // A signal cut the read short before it took anything; the same read is made again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        digest.add(buffer.data(), static_cast<std::size_t>(n));
    }
}

// Size and (with a digest) bytes of a regular file opened at dir_fd (not
// blocking: a FIFO planted there is refused, never waited on).
bool take_file(int dir_fd, const std::string& name, DigestContext* digest, std::uint64_t& size) {
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) size = static_cast<std::uint64_t>(st.st_size);
    if (ok && digest != nullptr) ok = add_file(*digest, fd);
    // close may overwrite errno, which callers read to tell a missing file from an unreadable one.
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

std::optional<std::vector<std::string>> entries_of(int folder_fd) {
    // closedir also closes the descriptor it was given, so it gets a duplicate; folder_fd must
    // stay open for the pages opened after this.
    DIR* listing = fdopendir(dup(folder_fd));
    if (listing == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    // readdir promises no order, and the digest depends on it.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Fingerprint> folder_fingerprint(int folder_fd, bool with_digest) {
    const auto names = entries_of(folder_fd);
    if (!names) return std::nullopt;
    DigestContext digest;
    Fingerprint print;
    for (const std::string& name : *names) {
        std::uint64_t size = 0;
        // Name and size first: one page's bytes never run into the next's.
        DigestContext page;
        // One entry that is not a readable regular file, such as a subfolder or a link, fails the
        // whole folder.
        if (!take_file(folder_fd, name, with_digest ? &page : nullptr, size)) return std::nullopt;
        print.size += size;
        if (!with_digest) continue;
        const auto page_hex = page.hex();
        if (!page_hex) return std::nullopt;
        // A 5-byte page gives "page-001.png", NUL, "5", NUL, 64 hex digits and a newline. A file
        // name cannot hold NUL, so two different folders cannot give the same record by shifting
        // bytes between fields.
        const std::string entry = name + '\0' + std::to_string(size) + '\0' + *page_hex + '\n';
        digest.add(entry.data(), entry.size());
    }
    if (with_digest) {
        auto hex = digest.hex();
        if (!hex) return std::nullopt;
        print.sha256 = std::move(*hex);
    }
    return print;
}

}  // namespace

std::optional<Fingerprint> fingerprint_at(int dir_fd, const std::string& name, bool with_digest) {
    struct stat st {};
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) {
        // The entry may have changed since fstatat; O_DIRECTORY and O_NOFOLLOW make the open fail
        // if it is no longer a real folder.
        const int fd =
            openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return std::nullopt;
        auto print = folder_fingerprint(fd, with_digest);
        close(fd);
        return print;
    }
    Fingerprint print;
    DigestContext digest;
    if (!take_file(dir_fd, name, with_digest ? &digest : nullptr, print.size)) return std::nullopt;
    if (with_digest) {
        auto hex = digest.hex();
        if (!hex) return std::nullopt;
        print.sha256 = std::move(*hex);
    }
    return print;
}

}  // namespace mfpbox::sync
