#pragma once

// Page previews: a page downloaded as JPEG, which browsers show (the
// device's own preview is a TIFF), kept in memory by box, document, save
// date and page up to a byte budget, the oldest dropped first.

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "serve/box_operations.h"

namespace mfpbox::serve {

class PreviewCache {
  public:
    explicit PreviewCache(BoxOperations& ops, std::size_t budget_bytes = 64u << 20)
        : ops_(ops), budget_(budget_bytes) {}

    // The JPEG of the page of the document saved at save_date.
    std::shared_ptr<const std::string> get(const BoxAddress& box, const std::string& name,
                                           const std::string& save_date, unsigned int page);

  private:
    // Waits for one of the few downloads previews may run at once, so that
    // a document of many pages does not hold every thread of the server.
    void take_turn() TARNWICK_EXCLUDES(mutex_);
    void end_turn() TARNWICK_EXCLUDES(mutex_);

    BoxOperations& ops_;
    const std::size_t budget_;
    Mutex mutex_;
    std::condition_variable turn_ended_;
    int running_ TARNWICK_GUARDED_BY(mutex_) = 0;
    std::map<std::string, std::shared_ptr<const std::string>> pages_ TARNWICK_GUARDED_BY(mutex_);
    std::deque<std::string> order_ TARNWICK_GUARDED_BY(mutex_);  // oldest first
    std::size_t bytes_ TARNWICK_GUARDED_BY(mutex_) = 0;
};

// The whole file at path; throws ApiFailure (73) when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace mfpbox::serve
