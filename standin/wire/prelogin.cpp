#include "standin/wire/prelogin.h"

namespace standin {

namespace {

constexpr uint8_t kVersionOption = 0x00;
constexpr uint8_t kEncryptionOption = 0x01;
constexpr uint8_t kTerminator = 0xFF;

}  // namespace

std::optional<Prelogin> ReadPrelogin(const std::vector<uint8_t>& payload) {
    Prelogin out;
    bool first = true;
    for (size_t at = 0;; at += 5) {
        if (at >= payload.size()) return std::nullopt;
        const uint8_t option = payload[at];
        if (option == kTerminator) return first ? std::nullopt : std::optional<Prelogin>(out);
        if (payload.size() - at < 5) return std::nullopt;
        const size_t offset = static_cast<size_t>((payload[at + 1] << 8) | payload[at + 2]);
        const size_t length = static_cast<size_t>((payload[at + 3] << 8) | payload[at + 4]);
        if (offset > payload.size() || length > payload.size() - offset) return std::nullopt;
        if (first && (option != kVersionOption || length < 6)) return std::nullopt;
        if (option == kEncryptionOption) {
            if (length < 1) return std::nullopt;
            out.encryption = payload[offset];
        }
        first = false;
    }
}

std::optional<Negotiation> NegotiateEncryption(uint8_t client) {
    switch (client) {
        case kEncryptOff: return Negotiation{kEncryptOff, TlsScope::LoginOnly};
        case kEncryptOn:
        case kEncryptReq: return Negotiation{kEncryptOn, TlsScope::Whole};
        case kEncryptNotSup: return Negotiation{kEncryptNotSup, TlsScope::None};
        default: return std::nullopt;
    }
}

std::vector<uint8_t> PreloginAnswer(uint8_t encryption) {
    std::vector<uint8_t> r;
    // option table: VERSION, ENCRYPTION, INSTOPT, THREADID, MARS, terminator
    const uint8_t options[] = {kVersionOption, kEncryptionOption, 0x02, 0x03, 0x04};
    const uint16_t lengths[] = {6, 1, 1, 4, 1};
    uint16_t offset = 5 * 5 + 1;
    for (int i = 0; i < 5; ++i) {
        r.push_back(options[i]);
        r.push_back(static_cast<uint8_t>(offset >> 8));
        r.push_back(static_cast<uint8_t>(offset));
        r.push_back(static_cast<uint8_t>(lengths[i] >> 8));
        r.push_back(static_cast<uint8_t>(lengths[i]));
        offset = static_cast<uint16_t>(offset + lengths[i]);
    }
    r.push_back(kTerminator);
    const uint8_t version[] = {15, 0, 0x07, 0xD0, 0, 0};
    r.insert(r.end(), version, version + 6);
    r.push_back(encryption);
    r.push_back(0x00);  // instance: matched
    r.insert(r.end(), {0, 0, 0, 0});
    r.push_back(0x00);  // no MARS
    return r;
}

}  // namespace standin
