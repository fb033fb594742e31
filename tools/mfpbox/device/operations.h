#pragma once

// The device operations of every front end, each as the request it makes and
// the JSON it answers with: the commands print it with --json, serve's API
// sends it. Each runs its requests to the end through the driver; failures
// are thrown as CommandError. A box is named by its address (for messages)
// and its handle (the address with its password).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "device/box_address.h"
#include "device/device_driver.h"
#include "device/output_files.h"
#include "device/page_set.h"
#include "device/session.h"

namespace mfpbox {

using Json = nlohmann::ordered_json;

Json list_users(DeviceDriver& driver);
Json list_boxes(DeviceDriver& driver, tarnwick::BOX_TYPE kind);
Json list_docs(DeviceDriver& driver, const BoxAddress& box, const tarnwick::BoxHandle& handle);
Json show_box(DeviceDriver& driver, const BoxAddress& box, const tarnwick::BoxHandle& handle);
Json show_doc(DeviceDriver& driver, const BoxAddress& box, const tarnwick::BoxHandle& handle,
              const std::string& name);

// The document's pages as its attributes give them, at most
// PageSet::kMaxPages (hint: what to do about more).
PageSet doc_pages(DeviceDriver& driver, const BoxAddress& box, const tarnwick::BoxHandle& handle,
                  const std::string& name, const std::string& hint);

// A document under a new name: its attributes as the device answers, or
// {"document_name": new_name} when it sends none.
Json rename_doc(DeviceDriver& driver, const BoxAddress& box, const tarnwick::BoxHandle& handle,
                const std::string& name, const std::string& new_name);

// A document copied or moved to a box of its own kind.
struct DocTransfer {
    bool move = false;
    BoxAddress from;
    tarnwick::BoxHandle from_handle;
    std::string name;
    BoxAddress to;
    tarnwick::BoxHandle to_handle;
    std::string new_name;  // empty: the same name
    bool overwrite = false;
};
// {"from", "document_name", "to", "new_document_name"}.
Json transfer_doc(DeviceDriver& driver, const DocTransfer& transfer);

// {"removed": [{"item", "remove_result"}, ...]} (the ones the device
// reports); every document of the box when names is empty and all is set.
struct RemovedDocs {
    Json json;
    bool has_error = false;
};
RemovedDocs remove_docs(DeviceDriver& driver, const BoxAddress& box,
                        const tarnwick::BoxHandle& handle, const std::vector<std::string>& names,
                        bool all = false);

// One page of a document as a file of the driver's download directory; its path.
std::string download_page(DeviceDriver& driver, const BoxAddress& box,
                          const tarnwick::BoxHandle& handle, const std::string& name,
                          tarnwick::IMAGE_TYPE type, unsigned int page,
                          const DeviceCall::Progress& progress = nullptr,
                          CancelFlag* cancel = nullptr);

// The same for a command's session, its box password used.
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
