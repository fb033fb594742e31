#include "network/tls_settings.h"

#include <cctype>

#include "network/endpoint.h"

namespace tarnwick {

namespace {

bool is_base64_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/' || c == '=';
}

// One pin is exactly 52 characters, 8 of prefix and 44 of digest. 32 bytes fill ten groups of
// three with two bytes over, so the base64 text ends in one '=', not two.
bool is_one_pin(const std::string& pin) {
    static constexpr char kPrefix[] = "sha256//";
    static constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    static constexpr std::size_t kDigestLength = 44;  // 32 bytes in base64
    if (pin.size() != kPrefixLength + kDigestLength || pin.compare(0, kPrefixLength, kPrefix) != 0)
        return false;
    for (std::size_t i = kPrefixLength; i < pin.size(); ++i) {
        if (!is_base64_char(pin[i])) return false;
    }
    return pin.back() == '=' && pin[pin.size() - 2] != '=';
}

const char* null_if_empty(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

void apply_tls(CURL* handle, bool https, const TlsSettings& tls) {
    curl_easy_setopt(
        handle, CURLOPT_PROTOCOLS_STR,
        Endpoint::scheme_text(https ? Endpoint::Scheme::HTTPS : Endpoint::Scheme::HTTP));
    // A pinned key is the trust for self-signed devices; otherwise the chain
    // and the name are checked as a browser would.
    const bool check_chain = tls.pinned_public_key.empty() || !tls.ca_file.empty();
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, check_chain ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, check_chain ? 2L : 0L);
    // Null restores libcurl's default: the system's store.
    curl_easy_setopt(handle, CURLOPT_CAINFO, null_if_empty(tls.ca_file));
    curl_easy_setopt(handle, CURLOPT_PINNEDPUBLICKEY, null_if_empty(tls.pinned_public_key));
}

bool is_tls_failure(CURLcode code) {
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        default:
            return false;
    }
}

std::string transport_failure_text(CURLcode code, const char* detail) {
    // detail may be null or empty; libcurl's general text for the code then takes its place.
    const std::string said =
        detail != nullptr && *detail != '\0' ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return "TLS: the device's certificate is not trusted (" + said +
                   "); give its CA certificate (set_ca_file) or pin its public key "
                   "(set_pinned_public_key)";
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return "TLS: the device's public key is not the pinned one (" + said +
                   "); if the device really has a new certificate, pin its new key";
        case CURLE_SSL_CACERT_BADFILE:
            return "TLS: the CA file cannot be used (" + said + "); check the set_ca_file path";
        case CURLE_SSL_CONNECT_ERROR:
            return "TLS: no secure connection with the device (" + said +
                   "); check that it serves https on this port";
        default:
            return said;
    }
}

bool is_valid_key_pin(const std::string& pin) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = pin.find(';', start);
        // Without a further ';' the length is huge and substr stops at the end of the text. An
        // empty text or a trailing ';' leaves an empty piece, which fails the length test.
        if (!is_one_pin(pin.substr(start, end - start))) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace tarnwick
