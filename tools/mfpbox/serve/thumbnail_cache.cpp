/*
 * Keeps thumbnails by box and document, each valid for one save date, and fetches missing ones in
 * batches. listed() records what a box holds, so that get() can ask for other documents along with
 * the wanted one. One fetch runs per box at a time: other callers for that box wait until their
 * thumbnail is cached or the fetch ends. cached(), missing() and keep() take no lock themselves
 * and run under the one get() holds.
 */
#include "serve/thumbnail_cache.h"

namespace mfpbox::serve {

namespace {

// Thumbnails are small; past this the cache starts again empty.
constexpr std::size_t kThumbnailBudget = 64u << 20;
// At most this many documents per thumbnail request, so that the first look
// at a box of thousands does not wait for all of them.
constexpr std::size_t kNamesPerFetch = 64;

}  // namespace

void ThumbnailCache::listed(const BoxAddress& box, const Json& listing) {
    // Filled before the lock is taken, so other requests do not wait for it. The new map replaces
    // the old one, and documents gone from the box drop out.
    std::map<std::string, std::string> docs;
    for (const Json& doc : listing.at("documents")) {
        docs[doc.value("document_name", "")] = doc.value("save_date", "");
    }
    Lock lock(mutex_);
    listed_[box.text()] = std::move(docs);
}

std::shared_ptr<const Thumbnail> ThumbnailCache::cached(const std::string& box,
                                                        const std::string& name,
                                                        const std::string& save_date) const {
    const auto entries = cache_.find(box);
    if (entries == cache_.end()) return nullptr;
    const auto it = entries->second.find(name);
    if (it == entries->second.end() || it->second.save_date != save_date) return nullptr;
    return it->second.thumbnail;
}

std::vector<std::string> ThumbnailCache::missing(const std::string& box,
                                                 const std::string& name) const {
    // The wanted name comes first, so the limit cannot cut it off: with 200 others missing, it and
    // 63 of them are asked for.
    std::vector<std::string> names{name};
    const auto listing = listed_.find(box);
    if (listing == listed_.end()) return names;
    for (const auto& [doc, date] : listing->second) {
        if (names.size() >= kNamesPerFetch) break;
        if (doc != name && !cached(box, doc, date)) names.push_back(doc);
    }
    return names;
}

std::shared_ptr<const Thumbnail> ThumbnailCache::get(const BoxAddress& box, const std::string& name,
                                                     const std::string& save_date) {
    const std::string key = box.text();
    std::vector<std::string> names;
    {
        Lock lock(mutex_);
        // A waiter whose thumbnail did not come with the batch passes once the box is free, and
        // then fetches for itself.
        lock.wait(fetched_, [&]() TARNWICK_REQUIRES(mutex_) {
            return cached(key, name, save_date) || fetching_.count(key) == 0;
        });
        if (auto hit = cached(key, name, save_date)) return hit;
        fetching_.insert(key);
        names = missing(key, name);
    }
    std::vector<Thumbnail> got;
    try {
        got = ops_.thumbnails(box, names);
    } catch (...) {
        // Without this the box would stay marked as being fetched and its waiters would sleep on.
        Lock lock(mutex_);
        fetching_.erase(key);
        fetched_.notify_all();
        throw;
    }
    Lock lock(mutex_);
    // Woken threads still need the lock, so they look only after keep() has filled the cache.
    fetching_.erase(key);
    fetched_.notify_all();
    return keep(key, name, save_date, got);
}

std::shared_ptr<const Thumbnail> ThumbnailCache::keep(const std::string& box,
                                                      const std::string& name,
                                                      const std::string& save_date,
                                                      std::vector<Thumbnail>& got) {
    std::size_t size = 0;
    for (const Thumbnail& t : got) size += t.bytes.size();
    // With 60 MiB counted, a batch of 5 MiB would pass the 64 MiB budget and clears the cache
    // first. Thumbnails already handed out live on through their shared pointers.
    if (cached_bytes_ + size > kThumbnailBudget) {
        cache_.clear();
        cached_bytes_ = 0;
    }
    cached_bytes_ += size;
    BoxEntries& entries = cache_[box];
    std::shared_ptr<const Thumbnail> asked;
    for (Thumbnail& t : got) {
        auto shared = std::make_shared<const Thumbnail>(std::move(t));
        if (shared->document_name == name) asked = shared;
        // A refused one is not kept: the next look asks again.
        if (shared->failure) continue;
        // Kept under the date the page asked for when the device sent none.
        const bool undated = shared->save_date.empty() && shared->document_name == name;
        entries[shared->document_name] = Entry{undated ? save_date : shared->save_date, shared};
    }
    // An answer without the wanted name becomes a thumbnail that carries a failure, so the caller
    // gets no null pointer.
    if (!asked) {
        Thumbnail none;
        none.document_name = name;
        none.failure = bad_request("thumbs " + box, "the device sent no thumbnail of " + name);
        asked = std::make_shared<const Thumbnail>(std::move(none));
    }
    return asked;
}

}  // namespace mfpbox::serve
