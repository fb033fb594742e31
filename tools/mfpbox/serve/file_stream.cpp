#include "serve/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace mfpbox::serve {

namespace {

// The open file of one answer, closed when the server lets go of the body.
struct OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor), piece(kFilePieceBytes) {}
    ~OpenFile() { close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    const int fd;
    std::vector<char> piece;
};

}  // namespace

bool send_file(httplib::Response& res, const std::string& path, const std::string& content_type) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    auto file = std::make_shared<OpenFile>(fd);
    res.set_content_provider(
        static_cast<std::size_t>(st.st_size), content_type,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t want = std::min(length, file->piece.size());
            ssize_t n;
            do {
                n = pread(file->fd, file->piece.data(), want, static_cast<off_t>(offset));
            } while (n < 0 && errno == EINTR);
            // A file cut short ends the answer: the client sees it incomplete.
            if (n <= 0) return false;
            return sink.write(file->piece.data(), static_cast<std::size_t>(n));
        });
    return true;
}

}  // namespace mfpbox::serve
