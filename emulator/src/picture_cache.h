#pragma once

// Pictures already rendered, by what they show, so that a page downloaded
// again is not drawn again. Bounded: it starts afresh when full. Not locked:
// the device lock guards it.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace mfpemu {

class PictureCache {
  public:
    using Bytes = std::shared_ptr<const std::string>;

    // The picture stored under `key`, else the one `render` makes (stored).
    Bytes get(const std::string& key, const std::function<std::string()>& render);

  private:
    static constexpr std::size_t kCapacity = 64;
    std::map<std::string, Bytes> pictures_;
};

}  // namespace mfpemu
