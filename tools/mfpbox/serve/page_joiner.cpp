#include "serve/page_joiner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mfpbox::serve {

bool can_join(tarnwick::IMAGE_TYPE) { return false; }

std::string why_not_joined(tarnwick::IMAGE_TYPE) {
    return "this build cannot join pages into one file; download the pages one by one";
}

namespace {

bool copy_file(const std::string& path, int out_fd, std::string& reason) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = std::string("reading a page failed: ") + std::strerror(errno);
            close(in);
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out_fd, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                reason = std::string("writing the document failed: ") + std::strerror(errno);
                close(in);
                return false;
            }
            done += w;
        }
    }
    close(in);
    return true;
}

}  // namespace

bool join_pages(tarnwick::IMAGE_TYPE type, const std::vector<std::string>& pages, int out_fd,
                std::string& reason) {
    if (pages.size() == 1) return copy_file(pages.front(), out_fd, reason);
    reason = why_not_joined(type);
    return false;
}

}  // namespace mfpbox::serve
