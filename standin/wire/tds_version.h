// The TDS versions the stand-in speaks, as LOGIN7 and LOGINACK carry them.
#pragma once

#include <cstdint>
#include <optional>

namespace standin {

// As LOGIN7 carries them (and as the stand-in compares them).
constexpr uint32_t kTds70 = 0x70000000;
constexpr uint32_t kTds71 = 0x71000000;
constexpr uint32_t kTds71Rev1 = 0x71000001;
constexpr uint32_t kTds72 = 0x72090002;
constexpr uint32_t kTds73A = 0x730A0003;
constexpr uint32_t kTds73B = 0x730B0003;
constexpr uint32_t kTds74 = 0x74000004;

// The version a login asking for `asked` is answered in: that version where
// the server speaks it, else the highest one below it (a newer client gets
// 7.4); nothing below 7.0, which the server does not speak at all.
std::optional<uint32_t> AgreedVersion(uint32_t asked);

// The same version as LOGINACK names it: 7.0 and 7.1 are written in
// another form there.
uint32_t LoginAckVersion(uint32_t version);

}  // namespace standin
