/*
 * Makes a P-256 key and a certificate signed with that same key, then derives the two texts a
 * client can check them by. The constructor's order matters: names, dates, public key and
 * extensions are set before signing, because the signature covers them, and the PEM text is taken
 * after it. The helpers report a failure through fail(), which throws, so no half-made identity
 * reaches a caller.
 */
#include "tls_identity.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <vector>

namespace mfpemu {

namespace {

constexpr long kValidSeconds = 30L * 24 * 3600;

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("mfpemu: cannot make the TLS certificate: ") + what);
}

void add_extension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is given as both issuer and subject, as it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) fail("extension");
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext() stores a copy, so this one is freed in either case, before fail() can throw.
    X509_EXTENSION_free(ext);
    if (added != 1) fail("extension");
}

std::string key_pin(EVP_PKEY* key) {
    // The first call only measures. The second writes the bytes and moves `out` past them, which
    // is why the digest is taken from der.data().
    const int length = i2d_PUBKEY(key, nullptr);
    if (length <= 0) fail("public key");
    std::vector<unsigned char> der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    i2d_PUBKEY(key, &out);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der.data(), der.size(), digest);
    // Base64 turns 32 bytes into 4 * 11 = 44 characters; the one more is for the terminating zero.
    unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
    return "sha256//" + std::string(reinterpret_cast<const char*>(text));
}

std::string pem_of(X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) fail("PEM");
    char* data = nullptr;
    // The bytes belong to the BIO, so they are copied into the string before it is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

TlsIdentity::TlsIdentity(const std::string& address)
    : key_(EVP_EC_gen("P-256"), &EVP_PKEY_free), certificate_(X509_new(), &X509_free) {
    if (!key_) fail("key");
    if (!certificate_) fail("certificate");
    X509* cert = certificate_.get();
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) fail("serial number");
    serial[0] &= 0x7f;  // a positive number
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(serial, sizeof serial, nullptr),
                                                       &BN_free);
    if (!number || BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) == nullptr)
        fail("serial number");
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    // A client whose clock is up to an hour slow still finds the certificate valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), kValidSeconds);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("mfp-emulator"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    if (X509_set_pubkey(cert, key_.get()) != 1) fail("public key");
    // `address` must be a bare IP address; a host name or an added port makes the extension fail.
    add_extension(cert, NID_subject_alt_name, "IP:" + address + ",DNS:localhost");
    add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, NID_ext_key_usage, "serverAuth");
    if (X509_sign(cert, key_.get(), EVP_sha256()) == 0) fail("signature");
    pin_ = key_pin(key_.get());
    pem_ = pem_of(cert);
}

}  // namespace mfpemu
