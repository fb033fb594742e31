#include "serve/thumbnail_cache.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace mfpbox::serve {

namespace {

// Thumbnails are small; past this the cache starts again empty.
constexpr std::size_t kThumbnailBudget = 64u << 20;
// At most this many documents per thumbnail request, so that the first look
// at a box of thousands does not wait for all of them.
constexpr std::size_t kNamesPerFetch = 64;

}  // namespace

void ThumbnailCache::listed(const BoxAddress& box, const Json& listing) {
    std::map<std::string, std::string> docs;
    for (const Json& doc : listing.at("documents")) {
        docs[doc.value("document_name", "")] = doc.value("save_date", "");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    listed_[box.text()] = std::move(docs);
}

std::size_t ThumbnailCache::fetches() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fetches_;
}

std::vector<std::string> ThumbnailCache::missing(const std::string& box,
                                                 const std::string& name) const {
    std::vector<std::string> names{name};
    const auto cached = cache_.find(box);
    const auto is_cached = [&](const std::string& doc, const std::string& date) {
        if (cached == cache_.end()) return false;
        const auto it = cached->second.find(doc);
        return it != cached->second.end() && it->second.save_date == date;
    };
    const auto listing = listed_.find(box);
    if (listing != listed_.end()) {
        for (const auto& [doc, date] : listing->second) {
            if (names.size() >= kNamesPerFetch) break;
            if (doc != name && !is_cached(doc, date)) names.push_back(doc);
        }
    }
    return names;
}

std::shared_ptr<const Thumbnail> ThumbnailCache::get(const BoxAddress& box, const std::string& name,
                                                     const std::string& save_date) {
    const std::string key = box.text();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto& entries = cache_[key];
        const auto it = entries.find(name);
        if (it != entries.end() && it->second.save_date == save_date) return it->second.thumbnail;
        if (fetching_.count(key) == 0) break;
        fetched_.wait(lock);
    }
    fetching_.insert(key);
    const std::vector<std::string> names = missing(key, name);
    ++fetches_;
    lock.unlock();
    std::vector<Thumbnail> got;
    try {
        got = ops_.thumbnails(box, names);
    } catch (...) {
        lock.lock();
        fetching_.erase(key);
        fetched_.notify_all();
        throw;
    }
    lock.lock();
    fetching_.erase(key);
    fetched_.notify_all();
    std::size_t size = 0;
    for (const Thumbnail& t : got) size += t.bytes.size();
    if (cached_bytes_ + size > kThumbnailBudget) {
        cache_.clear();
        cached_bytes_ = 0;
    }
    cached_bytes_ += size;
    BoxEntries& entries = cache_[key];
    std::shared_ptr<const Thumbnail> asked;
    for (Thumbnail& t : got) {
        auto shared = std::make_shared<const Thumbnail>(std::move(t));
        // A failed one is not kept: the next look asks again.
        if (shared->document_name == name) asked = shared;
        if (shared->failure) continue;
        // Kept under the date the page asked for when the device sent none.
        const std::string date = shared->save_date.empty() && shared->document_name == name
                                     ? save_date
                                     : shared->save_date;
        entries[shared->document_name] = Entry{date, shared};
    }
    if (!asked) {
        Thumbnail none;
        none.document_name = name;
        none.failure = bad_request("thumbs " + key, "the device sent no thumbnail of " + name);
        asked = std::make_shared<const Thumbnail>(std::move(none));
    }
    return asked;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        throw ApiFailure(
            api_error_of(CommandError(EXIT_CANT_CREATE, "reading " + path +
                                                            " failed; check the temporary "
                                                            "directory")));
    }
    return bytes.str();
}

std::shared_ptr<const std::string> PreviewCache::get(const BoxAddress& box, const std::string& name,
                                                     const std::string& save_date,
                                                     unsigned int page) {
    const std::string key =
        box.text() + '\n' + name + '\n' + save_date + '\n' + std::to_string(page);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = pages_.find(key);
        if (it != pages_.end()) return it->second;
    }
    const std::string path = ops_.download(box, name, tarnwick::IMAGE_TYPE_JPG, page);
    std::string bytes;
    try {
        bytes = read_file(path);
    } catch (...) {
        unlink(path.c_str());
        throw;
    }
    unlink(path.c_str());
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    std::lock_guard<std::mutex> lock(mutex_);
    if (pages_.count(key) != 0) return pages_[key];
    while (!order_.empty() && bytes_ + shared->size() > budget_) {
        bytes_ -= pages_[order_.front()]->size();
        pages_.erase(order_.front());
        order_.erase(order_.begin());
    }
    pages_[key] = shared;
    order_.push_back(key);
    bytes_ += shared->size();
    return shared;
}

}  // namespace mfpbox::serve
