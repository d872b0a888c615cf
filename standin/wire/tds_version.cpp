#include "standin/wire/tds_version.h"

namespace standin {

std::optional<uint32_t> AgreedVersion(uint32_t asked) {
    static const uint32_t kSpoken[] = {kTds74, kTds73B, kTds73A, kTds72, kTds71Rev1, kTds71, kTds70};
    for (uint32_t v : kSpoken) {
        if (asked >= v) return v;
    }
    return std::nullopt;
}

uint32_t LoginAckVersion(uint32_t version) {
    switch (version) {
        case kTds70: return 0x07000000;
        case kTds71: return 0x07010000;
        default: return version;
    }
}

}  // namespace standin
