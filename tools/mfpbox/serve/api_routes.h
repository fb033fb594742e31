#pragma once

// The JSON API under /api/ that the page uses (the README lists it). Every
// answer is JSON with the keys of `mfpbox --json`, or an image or file; a
// failure is the error object of `mfpbox --json` with a fitting status.

#include <httplib.h>

#include <string>

#include "serve/box_operations.h"
#include "serve/box_passwords.h"
#include "serve/download_jobs.h"
#include "serve/preview_cache.h"
#include "serve/thumbnail_cache.h"

namespace mfpbox::serve {

struct ApiParts {
    std::string device;  // the address shown in the page
    bool emulated = false;
    BoxOperations& ops;
    BoxPasswords& passwords;
    ThumbnailCache& thumbnails;
    PreviewCache& previews;
    DownloadJobs& jobs;
};

// Adds the routes to server; parts must outlive it.
void add_api_routes(httplib::Server& server, ApiParts& parts);

}  // namespace mfpbox::serve
