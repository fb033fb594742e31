#pragma once

// The thumbnails of the boxes' documents, kept in memory by box, document
// and save date. A miss fetches the thumbnails of the documents of that box
// not cached yet in one request (the box's last listing names them), and
// other requests for the box wait for that one instead of asking again.

#include <condition_variable>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "serve/box_operations.h"

namespace mfpbox::serve {

class ThumbnailCache {
  public:
    explicit ThumbnailCache(BoxOperations& ops) : ops_(ops) {}

    // Remembers the documents of a box's listing ({"documents": [...]}).
    void listed(const BoxAddress& box, const Json& listing);
    // The thumbnail of the document saved at save_date (its failure set when
    // the device refused it).
    std::shared_ptr<const Thumbnail> get(const BoxAddress& box, const std::string& name,
                                         const std::string& save_date);

  private:
    struct Entry {
        std::string save_date;
        std::shared_ptr<const Thumbnail> thumbnail;
    };
    using BoxEntries = std::map<std::string, Entry>;  // by document name

    // The cached thumbnail, or nullptr.
    std::shared_ptr<const Thumbnail> cached(const std::string& box, const std::string& name,
                                            const std::string& save_date) const
        TARNWICK_REQUIRES(mutex_);
    // The asked name, then other listed documents of the box not cached yet.
    std::vector<std::string> missing(const std::string& box, const std::string& name) const
        TARNWICK_REQUIRES(mutex_);
    // Keeps what a fetch brought; the thumbnail of name among them.
    std::shared_ptr<const Thumbnail> keep(const std::string& box, const std::string& name,
                                          const std::string& save_date, std::vector<Thumbnail>& got)
        TARNWICK_REQUIRES(mutex_);

    BoxOperations& ops_;
    mutable Mutex mutex_;
    std::condition_variable fetched_;
    std::map<std::string, BoxEntries> cache_ TARNWICK_GUARDED_BY(mutex_);
    // Each box's documents by name, with their save dates.
    std::map<std::string, std::map<std::string, std::string>> listed_ TARNWICK_GUARDED_BY(mutex_);
    std::set<std::string> fetching_ TARNWICK_GUARDED_BY(mutex_);  // boxes with a fetch under way
    std::size_t cached_bytes_ TARNWICK_GUARDED_BY(mutex_) = 0;
};

}  // namespace mfpbox::serve
