#pragma once

// The device operations the commands (and the tour) are made of. Each runs
// its requests to the end and returns what the device answered as JSON;
// failures are thrown as CommandError.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "device/box_address.h"
#include "device/output_files.h"
#include "device/page_set.h"
#include "device/session.h"

namespace mfpbox {

using Json = nlohmann::ordered_json;

Json list_users(Session& session);
Json list_boxes(Session& session, tarnwick::BOX_TYPE kind);
Json list_docs(Session& session, const BoxAddress& box);
Json show_box(Session& session, const BoxAddress& box);
Json show_doc(Session& session, const BoxAddress& box, const std::string& name);

// What to download: pages of a document, or their previews.
struct DownloadRequest {
    BoxAddress box;
    std::string document;
    bool preview = false;
    tarnwick::IMAGE_TYPE image_type = tarnwick::IMAGE_TYPE_PDF;
    std::optional<PageSet> pages;  // none: every page of the document
};

// {"files": [{"page": N, "path": ..., "kept_existing": ...}, ...]} (kept_existing:
// the file of that name that was there before, when path is a numbered name);
// shows progress on a terminal. The files go where out places them.
Json download(Session& session, const DownloadRequest& request, OutputFiles& out);

// {"files": [{"document_name": ..., "path": ...}, ...]}; every document of
// the box when names is empty.
Json thumbnails(Session& session, const BoxAddress& box, std::vector<std::string> names,
                OutputFiles& out);

}  // namespace mfpbox
