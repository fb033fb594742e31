#include <curl/curl.h>

namespace tarnwick {

namespace {

// libcurl's global set-up is not thread-safe, so it runs once while the
// library loads, before any worker exists. It is never undone: a worker that
// was abandoned may still be finishing an exchange when the process ends.
struct CurlLibrary {
    CurlLibrary() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

const CurlLibrary curl_library;

}  // namespace

}  // namespace tarnwick
