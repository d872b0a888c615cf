// PRELOGIN, the first message of a connection: what the client offers and
// what the server answers, encryption above all.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace standin {

// The ENCRYPTION option's values.
enum EncryptionValue : uint8_t { kEncryptOff = 0, kEncryptOn = 1, kEncryptNotSup = 2, kEncryptReq = 3 };

// How much of the connection travels in TLS.
enum class TlsScope {
    None,       // the client cannot encrypt
    LoginOnly,  // the login message, then plain
    Whole,      // everything from the login on
};

struct Prelogin {
    uint8_t encryption = kEncryptOff;  // the client's value (absent: OFF)
};

// Nothing when the payload is no PRELOGIN option table: no VERSION option
// first, an option outside the payload, no terminator.
std::optional<Prelogin> ReadPrelogin(const std::vector<uint8_t>& payload);

struct Negotiation {
    uint8_t answer = kEncryptNotSup;  // the server's ENCRYPTION value
    TlsScope scope = TlsScope::None;
};

// A server that has a certificate and does not force encryption: what it
// answers to the client's value; nothing for a value it does not know.
std::optional<Negotiation> NegotiateEncryption(uint8_t client);

// The server's PRELOGIN answer: its version and the given ENCRYPTION value.
std::vector<uint8_t> PreloginAnswer(uint8_t encryption);

}  // namespace standin
