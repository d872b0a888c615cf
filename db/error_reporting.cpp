/*
 * Turns the exception being handled into a Failure and reports a Failure in two places: a box
 * whose text is chosen by the number, then a log line with the whole description. Connection and
 * statement failures have separate tables, and a number outside the table in use shows its
 * description unchanged. CurrentFailure works only while an exception is being handled, because it
 * rethrows that exception to learn its type.
 */
#include "db/error_reporting.h"

#include <cstddef>
#include <exception>
#include <new>

#include "db/access/failure_numbers.h"
#include "platform/services.h"
#include "platform/text_encoding.h"
#include "records/output_log.h"

namespace modTalmerin {

namespace {

// Run-time numbers for failures that do not come with one of their own.
constexpr std::int32_t kOutOfMemory = 7;
constexpr std::int32_t kInternalError = 51;

// Characters of the driver tag that begins a server-raised error.
constexpr std::size_t kServerMessagePrefixLength = 47;

// The text without its first `count` characters (not bytes).
std::string WithoutLeadingCharacters(const std::string& utf8, std::size_t count) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted. With
    // count 1 and "éa" (C3 A9 61) the loop passes C3 and A9, stops at 61 and returns "a". A text
    // of no more than count characters gives an empty string.
    std::size_t at = 0;
    for (std::size_t seen = 0; at < utf8.size(); ++at) {
        const bool startsCharacter = (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80;
        if (startsCharacter && seen++ == count) break;
    }
    return utf8.substr(at);
}

std::string ConnectionErrorText(const Failure& failure) {
    switch (failure.Number) {
        case dbaccess::kUnspecifiedError: return "Cannot open database requested in this login . Login fails.";
        case dbaccess::kAuthenticationFailed:
            return "Login failed for user or General network error. Check your network documentation.";
        case dbaccess::kObjectClosed: return "There is no connection to the server";
        default: return failure.Description;
    }
}

std::string StatementErrorText(const Failure& failure) {
    switch (failure.Number) {
        case dbaccess::kErrorsInCommand:
            // The server's message follows the driver tag; a description too
            // short to hold the tag is shown whole.
            if (platform::CharacterCount(failure.Description) < kServerMessagePrefixLength) {
                return failure.Description;
            }
            return WithoutLeadingCharacters(failure.Description, kServerMessagePrefixLength);
        case dbaccess::kAbortLimitReached: return "The connection to the server has timed out";
        default: return failure.Description;
    }
}

void Report(const std::string& boxText, const Failure& failure, const std::string& logPrefix) {
    platform::Current().boxes->Show(boxText, platform::BoxStyle::Error);
    WriteOutputLog(logPrefix + failure.Description);
}

}  // namespace

Failure CurrentFailure() {
    try {
        // Outside a catch block this bare throw would end the program through std::terminate.
        throw;
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler has to stand before the general
        // one, or exhausted memory would be numbered 51.
        return Failure(kOutOfMemory, "Out of memory");
    } catch (const std::exception& other) {
        return Failure(kInternalError, other.what());
    } catch (...) {
        return Failure(kInternalError, "Internal error");
    }
}

void ReportConnectionError(const Failure& failure) {
    Report(ConnectionErrorText(failure), failure, "Open Connection Error: ");
}

void ReportStatementError(const Failure& failure, const std::string& logPrefix) {
    Report(StatementErrorText(failure), failure, logPrefix);
}

}  // namespace modTalmerin
