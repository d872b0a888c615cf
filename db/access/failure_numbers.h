#pragma once

#include <cstdint>

namespace dbaccess {

// The numbers a database failure carries, as the program tells them apart.
inline constexpr std::int32_t kUnspecifiedError = static_cast<std::int32_t>(0x80004005);      // E_FAIL
inline constexpr std::int32_t kAuthenticationFailed = static_cast<std::int32_t>(0x80040E4D);  // DB_SEC_E_AUTH_FAILED
inline constexpr std::int32_t kObjectClosed = 3704;                                           // adErrObjectClosed
inline constexpr std::int32_t kErrorsInCommand = static_cast<std::int32_t>(0x80040E14);       // DB_E_ERRORSINCOMMAND
inline constexpr std::int32_t kAbortLimitReached = static_cast<std::int32_t>(0x80040E31);     // DB_E_ABORTLIMITREACHED

// Misuse of the objects, with ADO's error numbers.
inline constexpr std::int32_t kInvalidArgument = 3001;  // adErrInvalidArgument
inline constexpr std::int32_t kNoCurrentRecord = 3021;  // adErrNoCurrentRecord
inline constexpr std::int32_t kItemNotFound = 3265;     // adErrItemNotFound
inline constexpr std::int32_t kObjectOpen = 3705;       // adErrObjectOpen

// What a server-raised error's description begins with, whatever the local
// driver's own tag is.
inline constexpr const char* kServerMessagePrefix = "[Microsoft][ODBC SQL Server Driver][SQL Server]";

// Object states and command options, with their ADO values.
inline constexpr int kStateClosed = 0;  // adStateClosed
inline constexpr int kStateOpen = 1;    // adStateOpen
inline constexpr int kOptionUnspecified = -1;
inline constexpr int kCommandText = 1;  // adCmdText

}  // namespace dbaccess
