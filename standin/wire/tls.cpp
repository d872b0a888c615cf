#include "standin/wire/tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace standin {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    const unsigned long code = ERR_get_error();
    char text[256] = "";
    ERR_error_string_n(code, text, sizeof text);
    throw std::runtime_error("cannot make the server certificate: " + what + ": " + text);
}

// The certificate SQL Server makes for itself when none is configured: its
// name, a random serial number, a year of validity.
X509* SelfSignedCertificate(EVP_PKEY* key) {
    X509* cert = X509_new();
    if (cert == nullptr) Fail("X509_new");
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) Fail("RAND_bytes");
    serial[0] &= 0x7F;  // a positive number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr &&
                    X509_set_version(cert, 2) == 1 && X509_gmtime_adj(X509_getm_notBefore(cert), -24L * 3600) &&
                    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600) && X509_set_pubkey(cert, key) == 1;
    BN_free(bn);
    if (!ok) {
        X509_free(cert);
        Fail("the certificate's fields");
    }
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("SSL_Self_Signed_Fallback"), -1, -1, 0);
    if (X509_set_issuer_name(cert, name) != 1 || X509_sign(cert, key, EVP_sha256()) == 0) {
        X509_free(cert);
        Fail("X509_sign");
    }
    return cert;
}

}  // namespace

TlsContext::TlsContext() {
    // An elliptic-curve key: made in a millisecond, where an RSA key would
    // hold up every start of the stand-in.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) Fail("EVP_EC_gen");
    X509* cert = SelfSignedCertificate(key);
    ctx_ = SSL_CTX_new(TLS_server_method());
    const bool ok = ctx_ != nullptr && SSL_CTX_use_certificate(ctx_, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx_, key) == 1 &&
                    // TDS 7.x carries TLS 1.2 at most inside PRELOGIN
                    SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
        Fail("SSL_CTX");
    }
    // one full handshake a connection, nothing sent after it unasked
    SSL_CTX_set_options(ctx_, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

TlsSession::TlsSession(const TlsContext& context) : ssl_(SSL_new(context.get())) {
    if (ssl_ == nullptr) throw std::runtime_error("SSL_new failed");
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    if (in_ == nullptr || out_ == nullptr) {
        BIO_free(in_);
        BIO_free(out_);
        SSL_free(ssl_);
        throw std::runtime_error("BIO_new failed");
    }
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_accept_state(ssl_);
}

TlsSession::~TlsSession() { SSL_free(ssl_); }

void TlsSession::drain(std::vector<uint8_t>& out) {
    uint8_t buf[4096];
    int n = 0;
    while ((n = BIO_read(out_, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
}

bool TlsSession::handshake(const uint8_t* in, size_t count, std::vector<uint8_t>& out) {
    if (count > 0 && BIO_write(in_, in, static_cast<int>(count)) != static_cast<int>(count)) return false;
    const int r = SSL_do_handshake(ssl_);
    drain(out);  // an alert too, when it failed
    if (r == 1) return true;
    const int e = SSL_get_error(ssl_, r);
    ERR_clear_error();
    return e == SSL_ERROR_WANT_READ;
}

bool TlsSession::established() const { return SSL_is_init_finished(ssl_) == 1; }

bool TlsSession::decrypt(const uint8_t* in, size_t count, std::vector<uint8_t>& plain) {
    if (count > 0 && BIO_write(in_, in, static_cast<int>(count)) != static_cast<int>(count)) return false;
    uint8_t buf[16384];
    for (;;) {
        const int n = SSL_read(ssl_, buf, sizeof buf);
        if (n > 0) {
            plain.insert(plain.end(), buf, buf + n);
            continue;
        }
        const int e = SSL_get_error(ssl_, n);
        ERR_clear_error();
        return e == SSL_ERROR_WANT_READ;
    }
}

bool TlsSession::encrypt(const uint8_t* plain, size_t count, std::vector<uint8_t>& out) {
    size_t done = 0;
    while (done < count) {
        const int n = SSL_write(ssl_, plain + done, static_cast<int>(std::min<size_t>(count - done, 16384)));
        if (n <= 0) {
            ERR_clear_error();
            return false;
        }
        done += static_cast<size_t>(n);
        drain(out);
    }
    return true;
}

}  // namespace standin
