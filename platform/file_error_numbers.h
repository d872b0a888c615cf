#pragma once

#include <cstdint>

namespace platform {

// The run-time's numbers for file failures, the same on every platform, so
// that a report reads as it would on Windows. None of them is a number that
// the database error reporting singles out.
inline constexpr std::int32_t kBadFileName = 52;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kDeviceError = 57;
inline constexpr std::int32_t kDiskFull = 61;
inline constexpr std::int32_t kTooManyFiles = 67;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kPathFileAccessError = 75;
inline constexpr std::int32_t kPathNotFound = 76;

}  // namespace platform
