#pragma once

// The device operations of the page, run through a driver: each answers with
// the JSON of the same command of `mfpbox --json` (device/operations.h), and
// throws ApiFailure when the device refuses or cannot be reached. Box
// passwords are the ones the page gave.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "device/box_address.h"
#include "device/device_driver.h"
#include "device/page_set.h"
#include "serve/api_error.h"
#include "serve/box_passwords.h"

namespace mfpbox::serve {

using Json = nlohmann::ordered_json;

// A thumbnail as the device sent it.
struct Thumbnail {
    std::string document_name;
    std::string save_date;
    std::string content_type;  // "image/jpeg", "image/png", ...
    std::string bytes;
    std::optional<ApiError> failure;  // the device refused this one
};

class BoxOperations {
  public:
    BoxOperations(DeviceDriver& driver, BoxPasswords& passwords)
        : driver_(driver), passwords_(passwords) {}

    Json boxes();
    Json documents(const BoxAddress& box);
    Json document(const BoxAddress& box, const std::string& name);
    // The document's pages, at most PageSet::kMaxPages.
    PageSet pages(const BoxAddress& box, const std::string& name);
    Json rename(const BoxAddress& box, const std::string& name, const std::string& new_name);
    // Copies (or moves) to `to`, under new_name when not empty.
    Json transfer(bool move, const BoxAddress& box, const std::string& name, const BoxAddress& to,
                  const std::string& new_name, bool overwrite);
    Json remove(const BoxAddress& box, const std::vector<std::string>& names);
    // One thumbnail request for all of names; one entry per name answered.
    std::vector<Thumbnail> thumbnails(const BoxAddress& box, const std::vector<std::string>& names);
    // Downloads one page as a file of the driver's download directory and
    // returns its path; progress and cancel as DeviceCall takes them.
    std::string download(const BoxAddress& box, const std::string& name, tarnwick::IMAGE_TYPE type,
                         unsigned int page, const DeviceCall::Progress& progress = nullptr,
                         CancelFlag* cancel = nullptr);

    DeviceDriver& driver() { return driver_; }

  private:
    DeviceDriver& driver_;
    BoxPasswords& passwords_;
};

}  // namespace mfpbox::serve
