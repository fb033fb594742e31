#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace mfpemu {

// The key and self-signed certificate the emulator serves https with, made
// fresh at every start and held in memory only, like the certificate an
// office device generates for itself. The certificate names the address it
// is served on (and localhost), so that a client that trusts it as its CA
// file also passes the name check.
class TlsIdentity {
  public:
    // A P-256 key and a certificate valid from an hour ago for 30 days.
    // Throws std::runtime_error when OpenSSL cannot make them.
    explicit TlsIdentity(const std::string& address);

    X509* certificate() const { return certificate_.get(); }
    EVP_PKEY* key() const { return key_.get(); }
    // "sha256//BASE64": the SHA-256 of the public key's DER form, the pin a
    // client gives to trust exactly this key.
    const std::string& pin() const { return pin_; }
    // The certificate as PEM text, for a client's CA file.
    const std::string& certificate_pem() const { return pem_; }

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
    std::unique_ptr<X509, decltype(&X509_free)> certificate_;
    std::string pin_;
    std::string pem_;
};

}  // namespace mfpemu
