#pragma once

// The thumbnails of the boxes' documents, kept in memory by box, document
// and save date. A miss fetches the thumbnails of every document of that box
// that is not cached yet in one request (the box's last listing names them),
// and other requests for the box wait for that one instead of asking again.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "serve/box_operations.h"

namespace mfpbox::serve {

class ThumbnailCache {
  public:
    explicit ThumbnailCache(BoxOperations& ops) : ops_(ops) {}

    // Remembers the documents of a box's listing ({"documents": [...]}).
    void listed(const BoxAddress& box, const Json& listing);
    // The thumbnail of the document saved at save_date.
    std::shared_ptr<const Thumbnail> get(const BoxAddress& box, const std::string& name,
                                         const std::string& save_date);
    // Thumbnail requests sent to the device so far.
    std::size_t fetches() const;

  private:
    struct Entry {
        std::string save_date;
        std::shared_ptr<const Thumbnail> thumbnail;
    };
    using BoxEntries = std::map<std::string, Entry>;  // by document name
    // The asked name, then other listed documents of the box not cached yet.
    std::vector<std::string> missing(const std::string& box, const std::string& name) const;

    BoxOperations& ops_;
    mutable std::mutex mutex_;
    std::condition_variable fetched_;
    std::map<std::string, BoxEntries> cache_;                           // guarded by mutex_
    std::map<std::string, std::map<std::string, std::string>> listed_;  // guarded by mutex_
    std::set<std::string> fetching_;                                    // guarded by mutex_
    std::size_t cached_bytes_ = 0;                                      // guarded by mutex_
    std::size_t fetches_ = 0;                                           // guarded by mutex_
};

// Page previews (a page downloaded as JPEG, which browsers show; the
// device's own preview is a TIFF), kept in memory up to a byte budget, the
// oldest dropped first.
class PreviewCache {
  public:
    explicit PreviewCache(BoxOperations& ops, std::size_t budget_bytes = 64u << 20)
        : ops_(ops), budget_(budget_bytes) {}

    // The JPEG of the page of the document saved at save_date.
    std::shared_ptr<const std::string> get(const BoxAddress& box, const std::string& name,
                                           const std::string& save_date, unsigned int page);

  private:
    BoxOperations& ops_;
    const std::size_t budget_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const std::string>> pages_;  // guarded by mutex_
    std::vector<std::string> order_;                                   // guarded by mutex_
    std::size_t bytes_ = 0;                                            // guarded by mutex_
};

// The whole file at path; throws ApiFailure (73) when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace mfpbox::serve
