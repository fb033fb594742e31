#include "file_frame.h"

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "raster_encoding.h"

namespace mfpemu {

namespace {

// Copies the part of `piece` (placed at `at` in the file) that falls into
// the window [offset, offset + length) held by out.
void overlay(char* out, std::uint64_t offset, std::size_t length, std::uint64_t at,
             const std::string& piece) {
    const std::uint64_t from = std::max(offset, at);
    const std::uint64_t to = std::min<std::uint64_t>(offset + length, at + piece.size());
    if (from >= to) return;
    std::memcpy(out + (from - offset), piece.data() + (from - at), to - from);
}

bool touches(std::uint64_t offset, std::size_t length, std::uint64_t at, std::uint64_t size) {
    return at < offset + length && offset < at + size;
}

std::string big_endian(std::uint64_t value, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<char>(value & 0xff);
    return out;
}

std::string little_endian(std::uint64_t value, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i, value >>= 8) out[i] = static_cast<char>(value & 0xff);
    return out;
}

// A small grey picture, encoded once for the PNG and JPEG frames.
std::string tiny_picture(bool jpeg) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8), cairo_surface_destroy);
    cairo_surface_flush(surface.get());
    std::memset(cairo_image_surface_get_data(surface.get()), 0x80,
                static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())) * 8);
    cairo_surface_mark_dirty(surface.get());
    return jpeg ? encode_jpeg(surface.get(), 100) : encode_png(surface.get());
}

// The body between a fixed head and tail, cut into segments of `overhead`
// framing bytes and at most `most_data` bytes each (the last two share
// what is left so that none is shorter than its framing).
struct Segments {
    std::uint64_t first = 0;  // where the first segment starts
    std::uint64_t total = 0;  // bytes of all segments
    std::uint64_t overhead = 0;
    std::uint64_t most_data = 0;

    std::uint64_t regular() const { return overhead + most_data; }
    std::uint64_t count() const { return (total + regular() - 1) / regular(); }
    // Start (in the file) and size of segment i.
    void bounds(std::uint64_t i, std::uint64_t& start, std::uint64_t& size) const {
        const std::uint64_t n = count();
        const std::uint64_t last = total - (n - 1) * regular();
        const std::uint64_t short_by = last < overhead ? overhead - last : 0;
        start = first + i * regular();
        size = regular();
        if (i + 2 == n) size -= short_by;
        if (i + 1 == n) {
            start -= short_by;
            size = last + short_by;
        }
    }
    // Calls f(start, size) for each segment that the window touches.
    template <typename F>
    void each_touching(std::uint64_t offset, std::size_t length, F f) const {
        const std::uint64_t n = count();
        std::uint64_t i = offset > first ? (offset - first) / regular() : 0;
        i = i > 0 ? i - 1 : 0;
        for (; i < n; ++i) {
            std::uint64_t start = 0;
            std::uint64_t size = 0;
            bounds(i, start, size);
            if (start >= offset + length) break;
            if (touches(offset, length, start, size)) f(start, size);
        }
    }
};

void frame_png(std::uint64_t size, std::uint64_t offset, char* out, std::size_t length,
               const BodyBytes& body) {
    static const std::string picture = tiny_picture(false);
    const std::string head = picture.substr(0, picture.size() - 12);
    const std::string tail = picture.substr(picture.size() - 12);  // IEND
    if (size < head.size() + tail.size() + 12) return;
    overlay(out, offset, length, 0, head);
    overlay(out, offset, length, size - tail.size(), tail);
    // Chunks smaller than a served block: most lie inside the window, whose
    // bytes their CRC is taken from; only one that straddles its start is
    // made again.
    const Segments chunks{head.size(), size - head.size() - tail.size(), 12, 8192};
    const uLong typed = crc32(0, reinterpret_cast<const Bytef*>("raNd"), 4);
    chunks.each_touching(offset, length, [&](std::uint64_t start, std::uint64_t bytes) {
        const std::uint64_t data = bytes - 12;
        overlay(out, offset, length, start, big_endian(data, 4) + "raNd");
        if (!touches(offset, length, start + 8 + data, 4)) return;
        std::string made;
        const char* from = nullptr;
        if (start + 8 >= offset) {
            from = out + (start + 8 - offset);
        } else {
            made.resize(data);
            body(start + 8, made.data(), data);
            from = made.data();
        }
        const uLong crc =
            crc32(typed, reinterpret_cast<const Bytef*>(from), static_cast<uInt>(data));
        overlay(out, offset, length, start + 8 + data, big_endian(crc, 4));
    });
}

void frame_jpeg(std::uint64_t size, std::uint64_t offset, char* out, std::size_t length) {
    static const std::string picture = tiny_picture(true);
    // SOI and the JFIF segment lead; the pads follow them.
    const std::size_t jfif = 4 + ((static_cast<unsigned char>(picture[4]) << 8) |
                                  static_cast<unsigned char>(picture[5]));
    const std::string head = picture.substr(0, jfif);
    const std::string tail = picture.substr(jfif);
    if (size < head.size() + tail.size() + 4) return;
    overlay(out, offset, length, 0, head);
    overlay(out, offset, length, size - tail.size(), tail);
    const Segments pads{head.size(), size - head.size() - tail.size(), 4, 65533};
    pads.each_touching(offset, length, [&](std::uint64_t start, std::uint64_t bytes) {
        overlay(out, offset, length, start, "\xFF\xEF" + big_endian(bytes - 2, 2));
    });
}

// 1x1 8-bit grey, uncompressed, its pixel the byte at offset 8.
std::string tiff_directory() {
    const std::uint16_t tags[][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1},
                                     {262, 3, 1}, {273, 4, 8}, {278, 3, 1}, {279, 4, 1}};
    std::string ifd = little_endian(8, 2);
    for (const auto& t : tags) {
        ifd += little_endian(t[0], 2) + little_endian(t[1], 2) + little_endian(1, 4) +
               little_endian(t[2], 4);
    }
    return ifd + little_endian(0, 4);
}

void frame_tiff(std::uint64_t size, std::uint64_t offset, char* out, std::size_t length) {
    static const std::string directory = tiff_directory();
    if (size < 8 + 2 + directory.size() + 1 || size > 0xFFFFFFFFu) return;
    // Directories start on a word boundary; an odd byte left trails it.
    const std::uint64_t at = (size - directory.size()) & ~std::uint64_t{1};
    overlay(out, offset, length, 0, std::string("II*\0", 4) + little_endian(at, 4));
    overlay(out, offset, length, at, directory);
}

// Everything after the body: the stream's end, a blank page, the cross
// reference table and the trailer, for a body that ends at body_end.
// Numbers stand in fields of fixed width (PDF takes the spaces before
// them): the frame's length does not depend on the body's.
std::string pdf_tail(std::uint64_t body_end) {
    const std::string objects[] = {
        "2 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n",
        "3 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n",
        "4 0 obj\n<< /Type /Page /Parent 3 0 R /MediaBox [0 0 595 842] >>\nendobj\n"};
    std::string tail = "\nendstream\nendobj\n";
    std::uint64_t at = body_end + tail.size();
    char entry[32];
    std::string xref = "xref\n0 5\n0000000000 65535 f \n0000000009 00000 n \n";
    for (const std::string& o : objects) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(at));
        xref += entry;
        tail += o;
        at += o.size();
    }
    std::snprintf(entry, sizeof entry, "%20llu", static_cast<unsigned long long>(at));
    return tail + xref + "trailer\n<< /Size 5 /Root 2 0 R >>\nstartxref\n" + entry + "\n%%EOF\n";
}

void frame_pdf(std::uint64_t size, std::uint64_t offset, char* out, std::size_t length) {
    static const std::uint64_t tail_size = pdf_tail(0).size();
    const std::string head_start = "%PDF-1.4\n1 0 obj\n<< /Length ";
    const std::string head_end = " >>\nstream\n";
    const std::uint64_t head_size = head_start.size() + 20 + head_end.size();
    if (size < head_size + tail_size) return;
    const std::uint64_t data = size - head_size - tail_size;
    char field[32];
    std::snprintf(field, sizeof field, "%20llu", static_cast<unsigned long long>(data));
    overlay(out, offset, length, 0, head_start + field + head_end);
    if (touches(offset, length, head_size + data, tail_size)) {
        overlay(out, offset, length, head_size + data, pdf_tail(head_size + data));
    }
}

}  // namespace

void frame_generated(const std::string& image_type, std::uint64_t size, std::uint64_t offset,
                     char* out, std::size_t length, const BodyBytes& body) {
    if (image_type == "PNG") frame_png(size, offset, out, length, body);
    if (image_type == "JPG") frame_jpeg(size, offset, out, length);
    if (image_type == "TIFF") frame_tiff(size, offset, out, length);
    if (image_type == "PDF") frame_pdf(size, offset, out, length);
}

}  // namespace mfpemu
