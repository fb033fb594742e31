#include "device/page_check.h"

#include "device/image_type.h"

// qpdf 11: no PointerHolder in this code, so none of its transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace mfpbox {

namespace {

// Pictures past this many pixels are not decoded (their buffers would be
// huge): such a page is refused as not checked.
constexpr unsigned long long kMaxPixels = 1ull << 28;
// Nor is a page whose decoder would need more memory than this at once.
constexpr std::size_t kMaxBuffer = std::size_t{256} << 20;
constexpr std::size_t kReasonSize = 200;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// --- PNG: libpng reports by longjmp, so the frame it jumps back to holds
// no object with a destructor.

struct PngState {
    char reason[kReasonSize] = "";
};

void png_failed(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->reason, sizeof state->reason, "%s", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// Decodes every row of every pass into one row buffer, then reads to IEND.
bool png_decode(png_structp png, png_infop info, png_bytep* row, PngState& state) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (static_cast<unsigned long long>(width) * height > kMaxPixels) {
        std::snprintf(state.reason, sizeof state.reason, "too large to check (%ux%u)", width,
                      height);
        return false;
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) > kMaxBuffer) {
        std::snprintf(state.reason, sizeof state.reason, "too large to check (%ux%u)", width,
                      height);
        return false;
    }
    *row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, *row, nullptr);
    }
    png_read_end(png, info);
    return true;
}

std::string check_png(FILE* file) {
    PngState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, png_failed, png_warned);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "cannot be checked: out of memory";
    }
    png_init_io(png, file);
    // A bad CRC fails every chunk, ancillary ones too (libpng would drop
    // those with a warning).
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_bytep row = nullptr;
    const bool whole = png_decode(png, info, &row, state);
    png_free(png, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return whole ? "" : std::string("not a whole PNG: ") + state.reason;
}

// --- JPEG: the same longjmp rule; a warning (corrupt data, a premature
// end) counts as damage, which libjpeg would otherwise decode past.

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char reason[kReasonSize];
};

void jpeg_failed(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->reason);
    std::longjmp(error->jump, 1);
}

void jpeg_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->reason);
    std::longjmp(error->jump, 1);
}

bool jpeg_decode(jpeg_decompress_struct& cinfo, JpegError& error, JSAMPROW* row) {
    if (setjmp(error.jump) != 0) return false;
    jpeg_create_decompress(&cinfo);
    // A progressive picture keeps all of its coefficients: past the bound
    // libjpeg fails ("Insufficient memory") instead of growing.
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxBuffer);
    jpeg_stdio_src(&cinfo, static_cast<FILE*>(cinfo.client_data));
    jpeg_read_header(&cinfo, TRUE);
    if (static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height > kMaxPixels) {
        std::snprintf(error.reason, sizeof error.reason, "too large to check (%ux%u)",
                      cinfo.image_width, cinfo.image_height);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    *row = static_cast<JSAMPROW>(
        std::malloc(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components));
    if (*row == nullptr) {
        std::snprintf(error.reason, sizeof error.reason, "out of memory");
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    return true;
}

std::string check_jpeg(FILE* file) {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = jpeg_failed;
    error.mgr.emit_message = jpeg_message;
    cinfo.client_data = file;
    JSAMPROW row = nullptr;
    const bool whole = jpeg_decode(cinfo, error, &row);
    std::free(row);
    jpeg_destroy_decompress(&cinfo);
    return whole ? "" : std::string("not a whole JPEG: ") + error.reason;
}

// --- TIFF: errors come through the handle's own handler.

int tiff_failed(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    auto* reason = static_cast<std::string*>(user_data);
    if (!reason->empty()) return 1;
    char text[kReasonSize];
    std::vsnprintf(text, sizeof text, format, args);
    *reason = std::string(module != nullptr ? module : "") + ": " + text;
    return 1;
}

int tiff_warned(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Decodes each strip (or tile) of the current directory.
bool tiff_decode_directory(TIFF* tif) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (static_cast<unsigned long long>(width) * height > kMaxPixels) return false;
    const bool tiled = TIFFIsTiled(tif) != 0;
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (size <= 0 || static_cast<std::size_t>(size) > kMaxBuffer || count == 0) return false;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size));
    for (std::uint32_t i = 0; i < count; ++i) {
        const tmsize_t n = tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), size)
                                 : TIFFReadEncodedStrip(tif, i, buffer.data(), size);
        if (n < 0) return false;
    }
    return true;
}

std::string check_tiff(const std::string& path) {
    std::string reason;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return "cannot be checked: out of memory";
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_failed, &reason);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warned, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxBuffer));
    TIFF* tif = TIFFOpenExt(path.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    bool whole = tif != nullptr;
    int directories = 0;
    while (whole) {
        ++directories;
        whole = tiff_decode_directory(tif) && reason.empty();
        if (!whole || TIFFReadDirectory(tif) != 1) break;
    }
    // TIFFReadDirectory ends with 0 after the last directory, and says why
    // when a directory could not be read.
    if (whole && !reason.empty()) whole = false;
    if (tif != nullptr) TIFFClose(tif);
    if (whole) return "";
    if (reason.empty()) reason = "directory " + std::to_string(directories) + " cannot be decoded";
    return "not a whole TIFF: " + reason;
}

// --- PDF: qpdf would repair a damaged file with warnings; here any
// warning, a stream that does not decode, or a page tree that cannot be
// walked is damage. qpdf takes a Flate stream whose check value at its end
// is wrong, so zlib reads each of those again.

constexpr std::size_t kMaxInflated = std::size_t{1} << 30;

bool flate_filtered(QPDFObjectHandle stream) {
    QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() > 0) filter = filter.getArrayItem(0);
    return filter.isName() && filter.getName() == "/FlateDecode";
}

// Whether data is one whole zlib stream (its check value included).
bool inflates_whole(const std::string& data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::vector<unsigned char> out(1 << 16);
    std::size_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total < kMaxInflated) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
        if (rc == Z_BUF_ERROR && z.avail_in > 0) rc = Z_OK;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

std::string check_stream(QPDFObjectHandle stream) {
    Pl_Discard discard;
    bool filtered = false;
    // Warnings kept (the document prints none): pipeStreamData reports some
    // failures only so.
    const bool decoded = stream.pipeStreamData(&discard, &filtered, 0, qpdf_dl_generalized, false);
    if (decoded && flate_filtered(stream)) {
        const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
        const std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        if (data.size() > std::numeric_limits<uInt>::max() || !inflates_whole(data)) {
            return "stream " + stream.unparse() + " is not whole Flate data";
        }
    }
    return decoded ? "" : "stream " + stream.unparse() + " does not decode";
}

std::string check_pdf(const std::string& path) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processFile(path.c_str());
        if (QPDFPageDocumentHelper(pdf).getAllPages().empty()) return "not a whole PDF: no page";
        for (QPDFObjectHandle object : pdf.getAllObjects()) {
            if (!object.isStream()) continue;
            const std::string wrong = check_stream(object);
            if (!wrong.empty()) return "not a whole PDF: " + wrong;
        }
        if (pdf.anyWarnings()) {
            const auto warnings = pdf.getWarnings();
            return "not a whole PDF: " +
                   (warnings.empty() ? std::string("damaged") : warnings.front().what());
        }
        return "";
    } catch (const std::exception& e) {
        return std::string("not a whole PDF: ") + e.what();
    }
}

}  // namespace

bool page_format_named(const std::string& name, PageFormat& format) {
    const auto row = image_type_named(name);
    if (row) format = row->check;
    return row.has_value();
}

std::string check_page(const std::string& path, PageFormat format) {
    if (format == PageFormat::kPdf) return check_pdf(path);
    if (format == PageFormat::kTiff) return check_tiff(path);
    File file(std::fopen(path.c_str(), "rbe"));
    if (!file) return "cannot be read: " + std::string(std::strerror(errno));
    return format == PageFormat::kPng ? check_png(file.get()) : check_jpeg(file.get());
}

}  // namespace mfpbox
