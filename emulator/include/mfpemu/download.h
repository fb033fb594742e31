#pragma once

// Download jobs, the files they prepare, and thumbnail images: what a test
// seeds and inspects around "download", "getDownloadStatus", "finishDownload",
// the GET of a prepared file and "getThumbnail" (see emulator.h for the wire).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mfpemu/model.h"

namespace mfpemu {

// Generated content: `size` bytes that depend only on `image_type` and `seed`.
// They start with the type's signature ("II*\0" for "TIFF", "%PDF-1.4\n",
// FF D8 FF E0 for "JPG", the eight PNG bytes; nothing for other texts), cut to
// `size`, followed by pseudo-random bytes; from a few hundred bytes on, those
// of the four types are framed as a well-formed file of the type (a small
// picture or blank page, the pseudo-random bytes in chunks, segments or a
// stream it ignores; see src/file_frame.h), so a client that checks pages
// takes them whole. Any range can be produced on its own,
// so files of any size are served and checked without being held in memory.
// A rendered file (a page or thumbnail picture) carries its bytes in `content`
// instead, and `size` is their number.
struct PreparedFile {
    std::string image_type;  // "TIFF", "PDF", "JPG", "PNG"
    std::string seed;        // "user_box/1/report/3/PDF" for a download
    std::uint64_t size = 0;
    std::shared_ptr<const std::string> content;  // set: the file's bytes

    // Writes bytes [offset, offset + length) into `out`; the range must lie
    // within the file.
    void fill(std::uint64_t offset, char* out, std::size_t length) const;
    // Bytes [offset, offset + length), cut at the end of the file.
    std::string bytes(std::uint64_t offset = 0, std::uint64_t length = UINT64_MAX) const;
    // "image/tiff", "application/pdf", "image/jpeg", "image/png", else
    // "application/octet-stream".
    std::string content_type() const;

  private:
    // The signature and pseudo-random bytes, without the type's frame.
    void fill_unframed(std::uint64_t offset, char* out, std::size_t length) const;
};

// One job started by "download", as the device keeps it. Ended jobs stay in
// Device::download_jobs() for inspection.
struct DownloadJob {
    std::uint32_t id = 0;       // "JobID": 1, 2, 3, ... per device
    std::string download_type;  // "DownloadType": "download" or "preview"
    BoxKind box_kind = BoxKind::User;
    std::string box_number;  // the box's number as answers carry it
    std::string document;    // "DocumentName"
    std::uint32_t page = 0;  // "PageNo"
    std::string image_type;  // "ImageType"
    // "PATH": "/download/<id>/<name>_<page>.<ext>"; on a device that requires
    // a login "/download/<id>/<token>/<name>_<page>.<ext>", where the token is
    // 128 random bits in hex, so that only the job's owner, who was answered
    // the path, can fetch the file (the GET itself carries no credentials).
    std::string path;
    PreparedFile file;                // what a GET of `path` serves
    std::vector<std::string> script;  // JobStatus texts for the polls, in order
    // Until then every poll answers "running" (Device::set_prepare_time).
    std::chrono::steady_clock::time_point ready_at{};
    std::string status;            // the JobStatus answered last
    std::size_t polls = 0;         // getDownloadStatus calls answered for this job
    std::size_t script_start = 0;  // the poll that took the script's first step
    std::size_t gets = 0;          // GETs of `path` that were served the file
    bool ended = false;            // finishDownload received
    std::string job_result;        // its "JobResult" ("finish", "cancel"); empty before
    // The login name of the user that started it when the device requires a
    // login: only that user may poll, finish or cancel it. Empty otherwise.
    std::string owner;
};

// How getThumbnail writes its Image element (Device::set_thumbnail_style).
struct ThumbnailStyle {
    std::string image_type = "JPG";              // "ImageType" text, sent as given
    std::size_t image_bytes = 2048;              // size of each document's image
    bool with_image_data = true;                 // false: no "ImageData" element
    bool with_image_size = true;                 // false: no "ImageSize" element
    bool with_image_type = true;                 // false: no "ImageType" element
    std::optional<std::uint32_t> reported_size;  // "ImageSize" sent instead of the real size
    bool in_image_element = true;  // false: the three elements directly under THUMBNAIL
    std::size_t line_length = 0;   // > 0: a line feed after every that many base64 characters
    // True: the image is a real small picture of the document's first page,
    // encoded as image_type says ("JPG": JPEG, "TIFF": TIFF, else PNG);
    // image_bytes is then not used.
    bool rendered = false;
};

}  // namespace mfpemu
