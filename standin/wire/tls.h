// TLS as SQL Server speaks it inside TDS: a server certificate made at start
// (self-signed, as SQL Server makes one when none is configured), and one
// session per client over memory buffers, so that the connection decides
// where the bytes travel (inside PRELOGIN packets during the handshake,
// straight over TCP afterwards).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <openssl/types.h>

namespace standin {

class TlsContext {
public:
    // Makes a new key and a self-signed certificate for it. Throws
    // std::runtime_error when OpenSSL fails.
    TlsContext();
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;
    SSL_CTX* get() const { return ctx_; }

private:
    SSL_CTX* ctx_ = nullptr;
};

class TlsSession {
public:
    explicit TlsSession(const TlsContext& context);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Takes the client's handshake bytes; appends to `out` what goes back.
    // False when the handshake failed.
    bool handshake(const uint8_t* in, size_t count, std::vector<uint8_t>& out);
    bool established() const;
    // After the handshake: the client's records in, its plain bytes out.
    // False when the records are not valid or the client closed the session.
    bool decrypt(const uint8_t* in, size_t count, std::vector<uint8_t>& plain);
    // Plain bytes in, records for the client out.
    bool encrypt(const uint8_t* plain, size_t count, std::vector<uint8_t>& out);

private:
    void drain(std::vector<uint8_t>& out);

    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;   // owned by ssl_
    BIO* out_ = nullptr;  // owned by ssl_
};

}  // namespace standin
