/*
 * Serves JPEG pages from memory and downloads them on a miss. get() looks under the lock, takes
 * one of four turns for the download, reads and deletes the temporary file without the lock, then
 * locks again to store the bytes. pages_, order_ and bytes_ describe the same set and must change
 * together.
 */
#include "serve/preview_cache.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace mfpbox::serve {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        throw ApiFailure(api_error_of(CommandError(
            EXIT_CANT_CREATE, "reading " + path + " failed; check the temporary directory")));
    }
    return bytes.str();
}

namespace {

constexpr int kPreviewsAtOnce = 4;

}  // namespace

void PreviewCache::take_turn() {
    Lock lock(mutex_);
    lock.wait(turn_ended_,
              [this]() TARNWICK_REQUIRES(mutex_) { return running_ < kPreviewsAtOnce; });
    ++running_;
}

void PreviewCache::end_turn() {
    Lock lock(mutex_);
    --running_;
    turn_ended_.notify_one();
}

std::shared_ptr<const std::string> PreviewCache::get(const BoxAddress& box, const std::string& name,
                                                     const std::string& save_date,
                                                     unsigned int page) {
    const std::string key =
        box.text() + '\n' + name + '\n' + save_date + '\n' + std::to_string(page);
    {
        Lock lock(mutex_);
        const auto it = pages_.find(key);
        if (it != pages_.end()) return it->second;
    }
    take_turn();
    std::string path;
    try {
        path = ops_.download(box, name, tarnwick::IMAGE_TYPE_JPG, page);
    } catch (...) {
        // The turn goes back before the rethrow; a lost one would lower the limit of four for
        // good.
        end_turn();
        throw;
    }
    end_turn();
    std::string bytes;
    try {
        bytes = read_file(path);
    } catch (...) {
        unlink(path.c_str());
        throw;
    }
    unlink(path.c_str());
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    Lock lock(mutex_);
    // Two threads can miss the same key and both download it; the later one returns the stored
    // copy, so order_ holds no key twice.
    if (const auto it = pages_.find(key); it != pages_.end()) return it->second;
    // With a budget of 100, 90 held and 30 new, the oldest go until at most 70 remain. A page
    // larger than the whole budget empties the cache and is stored all the same.
    while (!order_.empty() && bytes_ + shared->size() > budget_) {
        bytes_ -= pages_[order_.front()]->size();
        pages_.erase(order_.front());
        order_.pop_front();
    }
    pages_[key] = shared;
    order_.push_back(key);
    bytes_ += shared->size();
    return shared;
}

}  // namespace mfpbox::serve
