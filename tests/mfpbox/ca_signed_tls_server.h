#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/loopback_http_server.h"

namespace mfpbox::testing {

// A device on loopback with a certificate that a CA of its own signed
// (trusted by a client with --cacert) for the names given, such as
// "DNS:printer.other.example" (not the address it is reached at) or
// "IP:127.0.0.1". Counts the bytes of a request that arrive over a finished
// handshake: a client that checks the name sends none to another name's
// certificate. Connections are served one at a time, each for at most 5 s;
// stops in its destructor.
class CaSignedTlsServer {
  public:
    explicit CaSignedTlsServer(const std::string& names)
        : ctx_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
        Key ca_key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
        Key leaf_key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
        Cert ca = certificate("mfpbox test CA", ca_key.get(), nullptr, ca_key.get(),
                              "critical,CA:TRUE", "");
        Cert leaf = certificate("mfpbox test device", leaf_key.get(), ca.get(), ca_key.get(),
                                "CA:FALSE", names.c_str());
        if (!ctx_ || SSL_CTX_use_certificate(ctx_.get(), leaf.get()) != 1 ||
            SSL_CTX_use_PrivateKey(ctx_.get(), leaf_key.get()) != 1) {
            throw std::runtime_error("cannot set up the TLS server");
        }
        ca_pem_ = pem_of(ca.get());
        listener_.serve([this] { serve(); });
    }
    CaSignedTlsServer(const CaSignedTlsServer&) = delete;
    CaSignedTlsServer& operator=(const CaSignedTlsServer&) = delete;

    std::string address() const { return listener_.address(); }
    // The CA's certificate as PEM, for --cacert.
    const std::string& ca_pem() const { return ca_pem_; }
    std::size_t handshakes() const { return handshakes_.load(); }
    std::size_t request_bytes() const { return request_bytes_.load(); }

  private:
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

    static void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        if (ext == nullptr) throw std::runtime_error("cannot make a certificate extension");
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    // Signed by issuer_key; self-signed when issuer is null.
    static Cert certificate(const char* common_name, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuer_key, const char* constraints, const char* names) {
        Cert cert(X509_new(), &X509_free);
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), issuer == nullptr ? 1 : 2);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
        X509_set_issuer_name(cert.get(), issuer == nullptr ? name : X509_get_subject_name(issuer));
        X509_set_pubkey(cert.get(), key);
        X509* signer = issuer == nullptr ? cert.get() : issuer;
        add_extension(cert.get(), signer, NID_basic_constraints, constraints);
        if (*names != '\0') {
            add_extension(cert.get(), signer, NID_subject_alt_name, names);
            add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        }
        if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) {
            throw std::runtime_error("cannot sign a certificate");
        }
        return cert;
    }

    static std::string pem_of(X509* cert) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_X509(bio.get(), cert);
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    }

    void serve() {
        for (;;) {
            pollfd wait[2] = {{listener_.fd(), POLLIN, 0}, {listener_.stop_fd(), POLLIN, 0}};
            if (::poll(wait, 2, -1) <= 0 || (wait[1].revents & POLLIN) != 0) return;
            const int fd = ::accept(listener_.fd(), nullptr, nullptr);
            if (fd < 0) continue;
            // Bounded: a client that sends nothing is let go after 5 s.
            const timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            SSL* ssl = SSL_new(ctx_.get());
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                ++handshakes_;
                char buf[4096];
                for (int n; (n = SSL_read(ssl, buf, sizeof buf)) > 0;) {
                    request_bytes_ += static_cast<std::size_t>(n);
                }
            }
            SSL_free(ssl);
            ERR_clear_error();
            ::close(fd);
        }
    }

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
    std::string ca_pem_;
    std::atomic<std::size_t> handshakes_{0};
    std::atomic<std::size_t> request_bytes_{0};
    tarnwick::testing::ServedListener listener_;  // last: its thread stops first
};

}  // namespace mfpbox::testing
