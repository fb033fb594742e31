/*
 * Builds one multi-page TIFF from a list of TIFF files, writing through a duplicate of the
 * caller's descriptor. Each image in each input becomes one directory of the output. Images in
 * strips are moved as raw compressed data with the tags that describe them, without loss or
 * decoding; tiled ones are decoded to RGBA and compressed anew. The helpers report failure by
 * returning false, and join_tiff turns that into a reason naming the page.
 */
#include "device/tiff_joiner.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace mfpbox::sync {

namespace {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// libtiff reports through process-wide handlers; a page it cannot read is
// reported by the return values instead.
void quiet(const char*, const char*, va_list) {}

// T must be the type libtiff uses for the tag: TIFFGetField takes untyped arguments and writes
// through the pointer, so a wrong width would damage memory or garble the value. A tag the input
// lacks is not set.
template <typename T>
void copy_field(TIFF* in, TIFF* out, ttag_t tag) {
    T value{};
    if (TIFFGetField(in, tag, &value) == 1) TIFFSetField(out, tag, value);
}

void copy_tags(TIFF* in, TIFF* out) {
    for (ttag_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP,
                       TIFFTAG_GROUP3OPTIONS, TIFFTAG_GROUP4OPTIONS}) {
        copy_field<std::uint32_t>(in, out, tag);
    }
    // The order matters: libtiff knows the predictor tag only once the compression that uses it is
    // set.
    for (ttag_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_COMPRESSION,
                       TIFFTAG_PHOTOMETRIC, TIFFTAG_PLANARCONFIG, TIFFTAG_FILLORDER,
                       TIFFTAG_RESOLUTIONUNIT, TIFFTAG_PREDICTOR, TIFFTAG_ORIENTATION}) {
        copy_field<std::uint16_t>(in, out, tag);
    }
    for (ttag_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION}) copy_field<float>(in, out, tag);
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    // Must follow BITSPERSAMPLE, from which libtiff takes the length of the three arrays: 8 bits
    // mean 256 entries each. The arrays belong to the input; the output makes its own copy.
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue) == 1) {
        TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
    }
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    // Must follow SAMPLESPERPIXEL, against which libtiff checks the count.
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1) {
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extra_count, extra);
    }
    std::uint32_t tables_size = 0;
    void* tables = nullptr;
    // Strips of a JPEG image may rely on these shared tables and could not be decoded without
    // them.
    if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &tables_size, &tables) == 1) {
        TIFFSetField(out, TIFFTAG_JPEGTABLES, tables_size, tables);
    }
}

bool copy_strips(TIFF* in, TIFF* out) {
    // Tags go first, since the raw bytes can be read only with the same compression and layout.
    copy_tags(in, out);
    const tstrip_t strips = TIFFNumberOfStrips(in);
    std::vector<unsigned char> buffer;
    for (tstrip_t s = 0; s < strips; ++s) {
        const tmsize_t size = TIFFRawStripSize(in, s);
        if (size < 0) return false;
        buffer.resize(static_cast<std::size_t>(size));
        if (TIFFReadRawStrip(in, s, buffer.data(), size) != size) return false;
        if (TIFFWriteRawStrip(out, s, buffer.data(), size) != size) return false;
    }
    return true;
}

bool copy_as_rgba(TIFF* in, TIFF* out) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    // Widened before multiplying: 70000 by 70000 pixels would wrap in 32 bits. Missing dimensions
    // stay 0 and give an empty raster, which is refused below.
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    if (raster.empty() ||
        TIFFReadRGBAImageOriented(in, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) != 1) {
        return false;
    }
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    // RGB needs three samples, so the fourth must be declared; libtiff's RGBA reader gives colours
    // already multiplied by alpha.
    const std::uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Set after width, samples and bits, from which libtiff works out the row size behind its
    // default.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, 0));
    for (std::uint32_t row = 0; row < height; ++row) {
        if (TIFFWriteScanline(out, &raster[static_cast<std::size_t>(row) * width], row, 0) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// On false, pages copied so far may already be in the caller's file, so it must not be used. An
// empty list gives true with no image written.
bool join_tiff(const std::vector<std::string>& pages, int out_fd, std::string& reason) {
    TIFFSetErrorHandler(quiet);
    TIFFSetWarningHandler(quiet);
    const int fd = dup(out_fd);
    if (fd < 0) {
        reason = "cannot write the joined TIFF";
        return false;
    }
    // TIFFClose closes the duplicate, never the caller's descriptor.
    TiffFile out(TIFFFdOpen(fd, "joined TIFF", "w"));
    if (!out) {
        // No TIFF object took the duplicate over, so it is closed by hand.
        close(fd);
        reason = "cannot write the joined TIFF";
        return false;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Counts input files from 1, so a failure in any image of pages[0] is reported as page 1.
        const std::string page = "page " + std::to_string(i + 1);
        TiffFile in(TIFFOpen(pages[i].c_str(), "r"));
        if (!in) {
            reason = page + " is not a readable TIFF";
            return false;
        }
        // An input file may hold several images: one with three directories adds three pages.
        do {
            const bool copied = TIFFIsTiled(in.get()) ? copy_as_rgba(in.get(), out.get())
                                                      : copy_strips(in.get(), out.get());
            // Writing the directory completes this image and starts a fresh one, so its tags do
            // not leak into the next.
            if (!copied || TIFFWriteDirectory(out.get()) != 1) {
                reason = page + " could not be copied into the joined TIFF";
                return false;
            }
        } while (TIFFReadDirectory(in.get()) == 1);
    }
    // Closing writes out what libtiff still buffers; release keeps the deleter from closing a
    // second time.
    TIFFClose(out.release());
    return true;
}

}  // namespace mfpbox::sync
