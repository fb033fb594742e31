#pragma once

// The picture types as mfpbox knows them, in one table: the spelling of
// --type (and of serve's API and --json), the file name extension, the MIME
// type, whether the pages of a document join into one file (PDF, TIFF) or
// stay a folder of pages (JPG, PNG), and how a page is checked whole. get,
// sync, serve, the name templates and the page checks read it.

#include <optional>
#include <string>
#include <vector>

#include "device/page_check.h"
#include "tarnwick/record.h"

namespace mfpbox {

struct ImageTypeRow {
    tarnwick::IMAGE_TYPE type;
    const char* name;       // "pdf": --type, serve's API
    const char* extension;  // "pdf": without the dot
    const char* mime;       // "application/pdf"
    bool joins_pages;       // a document of several pages is one file
    PageFormat check;       // how a page of it is checked whole
};

// Every row, in the order --help lists them.
const std::vector<ImageTypeRow>& image_types();
// The names, for the check of --type.
std::vector<std::string> image_type_names();

// The row of a name (none for any other text), or of a type (none for
// IMAGE_TYPE_NONE and values out of the table).
std::optional<ImageTypeRow> image_type_named(const std::string& name);
std::optional<ImageTypeRow> image_type_row(tarnwick::IMAGE_TYPE type);

// The MIME type of a file of the type ("application/octet-stream" when unknown).
const char* mime_type_of(tarnwick::IMAGE_TYPE type);
// The extension of a file of the type ("bin" when unknown).
const char* extension_of(tarnwick::IMAGE_TYPE type);

}  // namespace mfpbox
