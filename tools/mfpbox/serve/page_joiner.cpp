/*
 * Turns a document's page files into one output file, choosing the way by image type. join_pages()
 * hands PDF and TIFF to the sync joiners, copies a lone page of another type byte for byte, and
 * otherwise fails with the text of why_not_joined(). After a failed copy, out_fd may already hold
 * part of the page.
 */
#include "serve/page_joiner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/image_type.h"
#include "device/pdf_joiner.h"
#include "device/tiff_joiner.h"

namespace mfpbox::serve {

bool can_join(tarnwick::IMAGE_TYPE type) {
    const auto row = image_type_row(type);
    return row && row->joins_pages;
}

std::string why_not_joined(tarnwick::IMAGE_TYPE) {
    return "a document of several pages is one file only as PDF or TIFF (sync stores JPG and "
           "PNG pages as a folder); choose PDF or TIFF, or download the pages one by one";
}

namespace {

bool copy_file(const std::string& path, int out_fd, std::string& reason) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::string("reading a page failed: ") + std::strerror(errno);
            ok = false;
            break;
        }
        // write() may take only a part: if 40000 of 65536 bytes go out first, done is 40000 and
        // the next call offers the other 25536.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(out_fd, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                reason = std::string("writing the document failed: ") + std::strerror(errno);
                ok = false;
            } else {
                done += w;
            }
        }
        if (!ok) break;
    }
    close(in);
    return ok;
}

}  // namespace

bool join_pages(tarnwick::IMAGE_TYPE type, const std::vector<std::string>& pages, int out_fd,
                std::string& reason) {
    if (type == tarnwick::IMAGE_TYPE_PDF) return sync::join_pdf(pages, out_fd, reason);
    if (type == tarnwick::IMAGE_TYPE_TIFF) return sync::join_tiff(pages, out_fd, reason);
    // Only types other than PDF and TIFF get this far. can_join() reads the type table instead, so
    // a new joinable type needs both changed.
    if (pages.size() == 1) return copy_file(pages.front(), out_fd, reason);
    reason = why_not_joined(type);
    return false;
}

}  // namespace mfpbox::serve
