#pragma once

#include <curl/curl.h>

#include <string>

namespace tarnwick {

// How an https connection checks the device. By default the certificate must
// chain to the system's store and name the host the URL names. A CA file
// replaces the store. A pinned key ("sha256//BASE64", several joined by ';')
// is trust of its own: the key the device presents must be one of them, and
// the chain and the name are then not checked, since the self-signed
// certificates office devices ship would never pass. With both, both hold.
struct TlsSettings {
    std::string ca_file;
    std::string pinned_public_key;

    bool operator==(const TlsSettings& other) const {
        return ca_file == other.ca_file && pinned_public_key == other.pinned_public_key;
    }
    bool operator!=(const TlsSettings& other) const { return !(*this == other); }
};

// Every handle the library makes goes through this before it connects: for
// https, https only with the checks of `tls`; otherwise plain http only, so a
// handle meant for one never speaks the other (no downgrade by a redirect).
void apply_tls(CURL* handle, bool https, const TlsSettings& tls);

// Whether libcurl's code means the device could not be trusted or TLS could
// not be set up with it (certificate, pinned key, CA file, handshake).
bool is_tls_failure(CURLcode code);

// The message for such a failure: what went wrong, libcurl's own detail, and
// what the caller can do about it. libcurl's text alone for other codes.
std::string transport_failure_text(CURLcode code, const char* detail);

// True for "sha256//" followed by the 44 base64 characters of a SHA-256
// digest, or several such joined by ';'.
bool is_valid_key_pin(const std::string& pin);

}  // namespace tarnwick
