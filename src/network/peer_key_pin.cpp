// The key pin of what a device presents over TLS, for trust on first use.

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "network/curl_route.h"
#include "network/endpoint.h"
#include "tarnwick/network.h"

namespace tarnwick {

namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// "sha256//" + base64 of the SHA-256 of the key's DER form, as libcurl's
// CURLOPT_PINNEDPUBLICKEY takes it.
std::string pin_of(X509* certificate) {
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    const int length = key != nullptr ? i2d_PUBKEY(key, nullptr) : -1;
    if (length <= 0) return "";
    std::vector<unsigned char> der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    i2d_PUBKEY(key, &out);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der.data(), der.size(), digest);
    unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
    return "sha256//" + std::string(reinterpret_cast<const char*>(text));
}

// The certificate of one entry of libcurl's chain ("Cert:" holds its PEM).
Certificate device_certificate(const curl_slist* fields) {
    static constexpr char kCert[] = "Cert:";
    for (; fields != nullptr; fields = fields->next) {
        if (std::strncmp(fields->data, kCert, sizeof kCert - 1) != 0) continue;
        const char* pem = fields->data + sizeof kCert - 1;
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem, -1), &BIO_free);
        if (!bio) break;
        return Certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
    }
    return Certificate(nullptr, &X509_free);
}

}  // namespace

std::string fetch_public_key_pin(const char* server, const ProxyInfo* proxy,
                                 unsigned int timeout_msec, std::string& error) {
    error.clear();
    Endpoint named;
    if (server == nullptr || Endpoint::parse_server(server, named) != Endpoint::Error::NONE) {
        error = "invalid server name [" + std::string(server != nullptr ? server : "") + "]";
        return "";
    }
    CurlHandle handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        error = "cannot create an HTTP session";
        return "";
    }
    CURL* h = handle.get();
    named.set_scheme(Endpoint::Scheme::HTTPS);
    named.set_port(named.effective_port());
    const std::string url = named.url();
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, named.scheme_name());
    // The handshake only: nothing is sent to the device.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    // The chain as PEM texts, the device's own certificate first.
    curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
    // The key is what is asked for, trusted or not; the caller decides.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_msec));
    apply_route(h, proxy);
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        error = message[0] != '\0' ? message : curl_easy_strerror(rc);
        return "";
    }
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CERTINFO, &chain) != CURLE_OK || chain == nullptr ||
        chain->num_of_certs < 1) {
        error = "the device presented no certificate";
        return "";
    }
    Certificate certificate = device_certificate(chain->certinfo[0]);
    std::string pin = certificate ? pin_of(certificate.get()) : "";
    if (pin.empty()) error = "the device presented no certificate with a public key";
    return pin;
}

}  // namespace tarnwick
