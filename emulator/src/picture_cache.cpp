/*
 * Looks a picture up by its key, and renders and stores it on a miss.
 */
#include "picture_cache.h"

namespace mfpemu {

PictureCache::Bytes PictureCache::get(const std::string& key,
                                      const std::function<std::string()>& render) {
    auto it = pictures_.find(key);
    if (it != pictures_.end()) return it->second;
    if (pictures_.size() >= kCapacity) pictures_.clear();  // files being served keep theirs
    // Rendering comes before storing, so a render that throws leaves no entry.
    Bytes made = std::make_shared<const std::string>(render());
    pictures_.emplace(key, made);
    return made;
}

}  // namespace mfpemu
