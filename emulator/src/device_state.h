#pragma once

// Everything the emulated device knows, as the handlers see it under the
// device lock (Device::with_state).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "box_store.h"
#include "doc_store.h"
#include "job_store.h"
#include "mfpemu/device.h"
#include "mfpemu/download.h"
#include "password_throttle.h"
#include "picture_cache.h"
#include "user_store.h"

namespace mfpemu {

struct DeviceSettings {
    bool login_required = false;
    std::string soap_namespace;  // empty: any namespace is accepted
    std::uint32_t max_box_number = 1000;
    AnswerStyle answer_style = default_answer_style();
    // Prepared file size of documents whose own download_size is 0.
    std::uint64_t download_size = 150000;
    std::string start_status = "running";              // JobStatus of the "download" answer
    std::vector<std::string> job_script = {"finish"};  // copied into each new job
    std::chrono::milliseconds prepare_time{0};         // a new job runs that long at least
    ThumbnailStyle thumbnail;
};

struct DeviceState {
    DeviceSettings settings;
    UserStore users;
    BoxStore boxes;
    DocumentStore documents;
    JobStore jobs;
    PictureCache pictures;  // rendered pages and thumbnails
    PasswordThrottle password_attempts;

    // The key of a user/fax box named by `number`, or of the polling box (whose
    // number is ignored); nullopt when the number is no box number.
    static std::optional<BoxKey> key_of(BoxKind kind, const std::string& number) {
        if (kind == BoxKind::FaxPolling) return polling_key();
        auto value = parse_box_number(number);
        if (!value) return std::nullopt;
        return BoxKey{kind, *value};
    }
    // True when the key names an existing box (the polling box always exists).
    bool exists(const BoxKey& key) const {
        return key.kind == BoxKind::FaxPolling || boxes.find(key) != nullptr;
    }
};

}  // namespace mfpemu
