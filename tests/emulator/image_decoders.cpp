/*
 * Turns PNG, JPEG and TIFF bytes held in memory into a Picture of packed 8-bit RGB, whatever
 * colour format the file used. The decoders differ mainly in how a failure travels: libpng's
 * simplified calls return zero, libjpeg leaves through a longjmp out of its error callback, and
 * libtiff reports to a process-wide handler that writes a string shared at file level. Because of
 * that handler and string, decode_tiff must not run on two threads at once.
 */
#include "image_decoders.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mfpemu_test {

namespace {

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// mgr must stay the first member: libjpeg hands back a pointer to it, and jpeg_fail casts that to
// the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not allow error_exit to return, so the message is saved first and control then
// jumps to the setjmp in read_jpeg.
void jpeg_fail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    e->mgr.format_message(info, e->message);
    std::longjmp(e->jump, 1);
}

// A corrupt-data warning counts as a failure too: the file must be clean.
void jpeg_warn(j_common_ptr info, int level) {
    // Corrupt-data warnings arrive as level -1; trace messages, 0 and up, are dropped.
    if (level < 0) jpeg_fail(info);
}

// Only trivially destructible objects live between setjmp and longjmp.
bool read_jpeg(const std::string& bytes, Picture& out, JpegError& error) {
    jpeg_decompress_struct info;
    // This fills in the default handlers, so the two overrides must follow it.
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &jpeg_fail;
    error.mgr.emit_message = &jpeg_warn;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Must sit between reading the header, which picks a default, and starting the decompressor; a
    // grayscale file then also gives three bytes a pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        // output_scanline advances with each row read: at width 100, row 2 starts at byte 600.
        JSAMPROW row = &out.rgb[static_cast<std::size_t>(info.output_scanline) * out.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::string tiff_complaint;

void tiff_error(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    tiff_complaint = std::string(module ? module : "tiff") + ": " + text;
}

}  // namespace

std::size_t Picture::dark_pixels(int level) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // The bound is strict on every channel: at level 96, (95, 95, 95) counts and (96, 0, 0)
        // does not.
        if (rgb[i] < level && rgb[i + 1] < level && rgb[i + 2] < level) ++n;
    }
    return n;
}

std::optional<Picture> decode_png(const std::string& bytes, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        set_error(error, image.message);
        return std::nullopt;
    }
    // Set before PNG_IMAGE_SIZE, which depends on it. With no background given, transparency
    // blends onto the zeroed buffer, that is, onto black.
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        set_error(error, image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    return p;
}

std::optional<Picture> decode_jpeg(const std::string& bytes, std::string* error) {
    Picture p;
    JpegError e{};
    if (!read_jpeg(bytes, p, e)) {
        set_error(error, e.message);
        return std::nullopt;
    }
    return p;
}

std::optional<Picture> decode_tiff(const std::string& bytes, std::string* error) {
    // libtiff reads files; the bytes go to one of their own.
    char path[] = "/tmp/mfpemu-test-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) {
        set_error(error, "mkstemp failed");
        return std::nullopt;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) std::fclose(f);
    std::optional<Picture> result;
    // Remains the error if the temporary file cannot be written; it is cleared before decoding so
    // that no earlier message is reported.
    tiff_complaint = "not written";
    if (written) {
        TIFFErrorHandler previous = TIFFSetErrorHandler(&tiff_error);
        tiff_complaint.clear();
        if (TIFF* tif = TIFFOpen(path, "r")) {
            std::uint32_t w = 0;
            std::uint32_t h = 0;
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
            std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
            // Top-left orientation matches Picture's row order, and the final 1 makes libtiff stop
            // at the first read error instead of returning a partial image.
            if (w > 0 && h > 0 &&
                TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) {
                Picture p;
                p.width = static_cast<int>(w);
                p.height = static_cast<int>(h);
                p.rgb.reserve(raster.size() * 3);
                for (std::uint32_t px : raster) {
                    p.rgb.push_back(static_cast<unsigned char>(TIFFGetR(px)));
                    p.rgb.push_back(static_cast<unsigned char>(TIFFGetG(px)));
                    p.rgb.push_back(static_cast<unsigned char>(TIFFGetB(px)));
                }
                result = std::move(p);
            }
            TIFFClose(tif);
        }
        TIFFSetErrorHandler(previous);
    }
    ::unlink(path);
    if (!result) set_error(error, tiff_complaint.empty() ? "unreadable TIFF" : tiff_complaint);
    return result;
}

}  // namespace mfpemu_test
