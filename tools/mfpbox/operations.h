#pragma once

// The device operations the commands (and the tour) are made of. Each runs
// its requests to the end and returns what the device answered as JSON;
// failures are thrown as CommandError.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "box_address.h"
#include "session.h"

namespace mfpbox {

using Json = nlohmann::ordered_json;

Json list_users(Session& session);
Json list_boxes(Session& session, tarnwick::BOX_TYPE kind);
Json list_docs(Session& session, const BoxAddress& box);
Json show_box(Session& session, const BoxAddress& box);
Json show_doc(Session& session, const BoxAddress& box, const std::string& name);

// What to download: a page (or every page) of a document, or its preview.
struct DownloadRequest {
    BoxAddress box;
    std::string document;
    bool preview = false;
    tarnwick::IMAGE_TYPE image_type = tarnwick::IMAGE_TYPE_PDF;
    unsigned int page = 1;
    bool all_pages = false;
    std::string dir = ".";
};

// {"files": [{"page": N, "path": ...}, ...]}; shows progress on a terminal.
Json download(Session& session, const DownloadRequest& request);

// {"files": [{"document_name": ..., "path": ...}, ...]}; every document of
// the box when names is empty.
Json thumbnails(Session& session, const BoxAddress& box, std::vector<std::string> names,
                const std::string& dir);

}  // namespace mfpbox
