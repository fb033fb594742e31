/*
 * Turns the pixels of a cairo image surface into the bytes of a PNG, JPEG or TIFF file, held in a
 * string. For PNG, cairo hands its output to append_to piece by piece. The other two encoders
 * flush the surface, then take it row by row through rgb_row; libjpeg writes to a buffer of its
 * own, and libtiff to a MemoryFile through the tiff_ callbacks. Library failures end as exceptions
 * thrown by the encode functions, outside the C code.
 */
#include "raster_encoding.h"

#include <jpeglib.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace mfpemu {

namespace {

cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// One row of an RGB24 surface (0x00RRGGBB words) as R, G, B bytes.
void rgb_row(cairo_surface_t* surface, int y, unsigned char* out) {
    // Reads the pixel memory directly, so the caller must have flushed the surface. The stride
    // counts bytes and may exceed four per pixel, hence the byte arithmetic before the cast.
    const unsigned char* base = cairo_image_surface_get_data(surface);
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        base + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface));
    int width = cairo_image_surface_get_width(surface);
    for (int x = 0; x < width; ++x) {
        std::uint32_t px = row[x];
        // The casts keep the low eight bits: 0x00112233 gives 0x11, 0x22, 0x33. The output needs
        // room for three bytes per pixel of the width.
        out[3 * x] = static_cast<unsigned char>(px >> 16);
        out[3 * x + 1] = static_cast<unsigned char>(px >> 8);
        out[3 * x + 2] = static_cast<unsigned char>(px);
    }
}

// libjpeg's default error handler ends the process; this one jumps back.
struct JpegError {
    // Must stay the first member: libjpeg only hands back a pointer to mgr, which jpeg_fail casts
    // to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg expects error_exit not to return, so control goes back to the setjmp in compress_jpeg,
// which must still be running.
void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Compresses into a buffer that libjpeg allocates; true when it succeeded. No
// object with a destructor lives between setjmp and longjmp.
bool compress_jpeg(cairo_surface_t* surface, int quality, double dpi, unsigned char* row,
                   unsigned char** out, unsigned long* out_size) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &jpeg_fail;
    // Set before the first libjpeg call that can fail. A jump lands here with a nonzero value and
    // ends in false.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, out_size);
    info.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
    info.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; they also reset the
    // density, so the density is set afterwards.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1;  // dots per inch
    info.X_density = static_cast<UINT16>(dpi + 0.5);
    info.Y_density = info.X_density;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row to
    // convert.
    while (info.next_scanline < info.image_height) {
        rgb_row(surface, static_cast<int>(info.next_scanline), row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// A growing in-memory file for libtiff's client interface.
struct MemoryFile {
    std::string data;
    std::uint64_t pos = 0;
};

MemoryFile& file_of(thandle_t h) { return *static_cast<MemoryFile*>(h); }

tsize_t tiff_read(thandle_t h, tdata_t buf, tsize_t n) {
    MemoryFile& f = file_of(h);
    // Zero tells libtiff that there is nothing left to read.
    if (n <= 0 || f.pos >= f.data.size()) return 0;
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), f.data.size() - f.pos);
    std::memcpy(buf, f.data.data() + f.pos, count);
    f.pos += count;
    return static_cast<tsize_t>(count);
}

tsize_t tiff_write(thandle_t h, tdata_t buf, tsize_t n) {
    MemoryFile& f = file_of(h);
    if (n <= 0) return 0;
    std::size_t count = static_cast<std::size_t>(n);
    // Grows the file only when the write passes its end; earlier bytes can be overwritten in
    // place. With 8 bytes held and pos 8, writing 6 makes it 14. A gap left by seeking past the
    // end is filled with zeros.
    if (f.pos + count > f.data.size()) f.data.resize(f.pos + count);
    std::memcpy(&f.data[f.pos], buf, count);
    f.pos += count;
    return n;
}

toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
    MemoryFile& f = file_of(h);
    std::uint64_t base = whence == SEEK_CUR ? f.pos : whence == SEEK_END ? f.data.size() : 0;
    // The offset is unsigned, so a step backwards arrives as a huge number and wraps to the right
    // place: pos 10 plus 2^64 - 4 gives 6.
    f.pos = base + offset;
    return f.pos;
}

// Nothing to close: encode_tiff owns the MemoryFile and still needs its data afterwards.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return file_of(h).data.size(); }
// Zero means the file cannot be mapped, so libtiff falls back to tiff_read.
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

}  // namespace

std::string encode_png(cairo_surface_t* surface) {
    std::string out;
    if (cairo_surface_write_to_png_stream(surface, &append_to, &out) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("PNG encoding failed");
    }
    return out;
}

std::string encode_jpeg(cairo_surface_t* surface, double dpi, int quality) {
    cairo_surface_flush(surface);
    // The row buffer lives here and not in compress_jpeg, where a longjmp would skip its
    // destructor.
    std::vector<unsigned char> row(
        3 * static_cast<std::size_t>(cairo_image_surface_get_width(surface)));
    // A null buffer makes libjpeg allocate one, which is why it is released with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = compress_jpeg(surface, quality, dpi, row.data(), &buffer, &size);
    std::string out;
    if (ok && buffer) out.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    if (!ok) throw std::runtime_error("JPEG encoding failed");
    return out;
}

std::string encode_tiff(cairo_surface_t* surface, double dpi) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    MemoryFile file;
    TIFF* tif = TIFFClientOpen("page", "w", &file, &tiff_read, &tiff_write, &tiff_seek, &tiff_close,
                               &tiff_size, &tiff_map, &tiff_unmap);
    if (!tif) throw std::runtime_error("TIFF encoding failed");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // The default strip size is worked out from the width, samples and bits, so those fields come
    // first.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    std::vector<unsigned char> row(3 * static_cast<std::size_t>(width));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        rgb_row(surface, y, row.data());
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    // Comes before the data is used, and before the throw, so that the handle is released on a
    // failed row too.
    TIFFClose(tif);  // writes the directory
    if (!ok) throw std::runtime_error("TIFF encoding failed");
    return std::move(file.data);
}

}  // namespace mfpemu
