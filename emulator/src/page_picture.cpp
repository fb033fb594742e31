#include "page_picture.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "raster_encoding.h"

namespace mfpemu {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageDpi = 100.0;
constexpr int kThumbnailWidth = 128;

struct PaperSize {
    const char* name;
    double width_mm;
    double height_mm;
};

// Portrait width and height in points.
void paper_points(const std::string& name, double& width, double& height) {
    static const PaperSize kSizes[] = {
        {"A3", 297, 420}, {"A4", 210, 297},         {"A5", 148, 210},        {"B4", 257, 364},
        {"B5", 182, 257}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
    };
    const PaperSize* size = &kSizes[1];
    for (const PaperSize& s : kSizes) {
        if (name == s.name) size = &s;
    }
    width = size->width_mm * kPointsPerMm;
    height = size->height_mm * kPointsPerMm;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Draws `line` with its left edge at x and baseline at y, shrunk to fit `room`.
void show_line(cairo_t* cr, const std::string& line, double x, double y, double size, double room) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, line.c_str(), &ext);
    if (ext.x_advance > room) cairo_set_font_size(cr, size * room / ext.x_advance);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, line.c_str());
}

// The page in points, (0, 0) at the top left.
void draw_page(cairo_t* cr, const PageText& t, double width, double height) {
    const double margin = width * 0.08;
    const double room = width - 2 * margin;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    // Header band with the box.
    if (t.color) {
        cairo_set_source_rgb(cr, 0.16, 0.36, 0.58);
    } else {
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    }
    cairo_rectangle(cr, 0, 0, width, height * 0.09);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 1, 1, 1);
    show_line(cr, t.box, margin, height * 0.058, height * 0.028, room);

    // The document's name and the page number.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    show_line(cr, t.document, margin, height * 0.2, height * 0.05, room);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    show_line(cr, "Page " + std::to_string(t.page) + " of " + std::to_string(t.page_count), margin,
              height * 0.26, height * 0.032, room);

    // Grey bars standing for the page's text, different on every page.
    cairo_set_source_rgb(cr, 0.78, 0.78, 0.78);
    const double bar = height * 0.012;
    for (int i = 0; i < 16; ++i) {
        double part = 0.55 + 0.45 * std::fabs(std::sin(1.7 * i + 0.9 * t.page));
        cairo_rectangle(cr, margin, height * 0.32 + i * bar * 2.4, room * part, bar);
    }
    cairo_fill(cr);

    // A rule, and the page number large at the foot.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, height * 0.002);
    cairo_move_to(cr, margin, height * 0.82);
    cairo_line_to(cr, width - margin, height * 0.82);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    std::string number = std::to_string(t.page);
    cairo_set_font_size(cr, height * 0.08);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, number.c_str(), &ext);
    cairo_move_to(cr, (width - ext.x_advance) / 2, height * 0.93);
    cairo_show_text(cr, number.c_str());
}

void check(cairo_t* cr) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("drawing failed: ") +
                                 cairo_status_to_string(cairo_status(cr)));
    }
}

cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string render_pdf(const PageText& t, double width, double height) {
    std::string out;
    Surface surface(cairo_pdf_surface_create_for_stream(&append_to, &out, width, height),
                    &cairo_surface_destroy);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   (t.document + " page " + std::to_string(t.page)).c_str());
    {
        Context cr(cairo_create(surface.get()), &cairo_destroy);
        draw_page(cr.get(), t, width, height);
        check(cr.get());
    }
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("PDF writing failed");
    }
    return out;
}

// The page drawn on an image `pixels_wide` wide, encoded as the type says.
std::string render_raster(const PageText& t, double width, double height, int pixels_wide,
                          const std::string& image_type) {
    const double scale = pixels_wide / width;
    const int pixels_high = static_cast<int>(std::lround(height * scale));
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels_wide, pixels_high),
                    &cairo_surface_destroy);
    {
        Context cr(cairo_create(surface.get()), &cairo_destroy);
        cairo_scale(cr.get(), scale, scale);
        draw_page(cr.get(), t, width, height);
        check(cr.get());
    }
    const double dpi = kPointsPerMm * 25.4 * scale;
    if (image_type == "JPG") return encode_jpeg(surface.get(), dpi);
    if (image_type == "TIFF") return encode_tiff(surface.get(), dpi);
    return encode_png(surface.get());
}

}  // namespace

std::string render_page(const PageText& text, const std::string& image_type) {
    double width = 0;
    double height = 0;
    paper_points(text.page_size, width, height);
    if (image_type == "PDF") return render_pdf(text, width, height);
    int pixels = static_cast<int>(std::lround(width / 72.0 * kPageDpi));
    return render_raster(text, width, height, pixels, image_type);
}

std::string render_thumbnail(const PageText& text, const std::string& image_type) {
    double width = 0;
    double height = 0;
    paper_points(text.page_size, width, height);
    return render_raster(text, width, height, kThumbnailWidth, image_type);
}

}  // namespace mfpemu

// Fontconfig, which cairo's text uses, keeps its configuration and patterns
// for the life of the process and frees them only in FcFini, which nothing
// may call while another thread can still draw. LeakSanitizer would report
// them at exit in every program that renders a page; this file is linked into
// each of those. (The hook is LeakSanitizer's own; without it, it is unused.)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
