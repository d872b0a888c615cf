#include "db/access/failure_mapping.h"

#include <algorithm>
#include <array>

#include "db/access/failure_numbers.h"

namespace dbaccess {

namespace {

// The server's login errors: refused login and its kin (password expired,
// account locked, must change password, ...).
bool IsLoginError(std::int32_t number) {
    return number == 18456 || number == 18452 || number == 18470 || (number >= 18486 && number <= 18488);
}

bool IsTimeout(const Message& m) { return m.sqlState == "HYT00" || m.sqlState == "HYT01"; }

enum class Description { DriverText, ServerMessage };

using Errors = std::vector<const Message*>;

template <typename Predicate>
const Message* FirstWhere(const Errors& errors, Predicate predicate) {
    const auto hit = std::find_if(errors.begin(), errors.end(), [&](const Message* m) { return predicate(*m); });
    return hit == errors.end() ? nullptr : *hit;
}

// One row per failure the program tells apart, tried in order; the first
// row that finds its error message decides the number and the description.
struct Rule {
    const Message* (*find)(Step, const Errors&);
    std::int32_t number;
    Description description;
};

const std::array<Rule, 4> kRules{{
    // A refused login: the first error with a number is a login error (a
    // driver's note without one may stand before it). A login whose database
    // cannot be opened (4060, then 18456) is not a refused login.
    {[](Step step, const Errors& errors) -> const Message* {
         if (step != Step::Open) return nullptr;
         const Message* first = FirstWhere(errors, [](const Message& m) { return m.number != 0; });
         return first != nullptr && IsLoginError(first->number) ? first : nullptr;
     },
     kAuthenticationFailed, Description::DriverText},
    // Only a statement's time-out; one while logging in is a server that
    // could not be reached.
    {[](Step step, const Errors& errors) { return step == Step::Statement ? FirstWhere(errors, IsTimeout) : nullptr; },
     kAbortLimitReached, Description::DriverText},
    {[](Step step, const Errors& errors) {
         return step == Step::Statement ? FirstWhere(errors, [](const Message& m) { return m.FromServer(); }) : nullptr;
     },
     kErrorsInCommand, Description::ServerMessage},
    {[](Step, const Errors& errors) { return errors.empty() ? nullptr : errors.front(); }, kUnspecifiedError,
     Description::DriverText},
}};

}  // namespace

DatabaseFailure MapFailure(Step step, std::vector<Message> messages) {
    Errors errors;
    for (const Message& m : messages) {
        if (!m.IsInformation()) errors.push_back(&m);
    }
    std::int32_t number = kUnspecifiedError;
    std::string description = "The ODBC driver failed without a diagnostic.";
    if (errors.empty() && !messages.empty()) {
        // A call that failed with information only (the driver's note of a
        // broken link, for one) raised no error of the server.
        description = messages.front().text;
    }
    for (const Rule& rule : kRules) {
        const Message* hit = rule.find(step, errors);
        if (hit == nullptr) continue;
        number = rule.number;
        description =
            rule.description == Description::ServerMessage ? kServerMessagePrefix + hit->ServerText() : hit->text;
        break;
    }
    return DatabaseFailure(number, std::move(description), std::move(messages));
}

DatabaseFailure ObjectClosedFailure() {
    return DatabaseFailure(kObjectClosed, "Operation is not allowed when the object is closed.", {});
}

DatabaseFailure ObjectOpenFailure() {
    return DatabaseFailure(kObjectOpen, "Operation is not allowed when the object is open.", {});
}

DatabaseFailure InvalidArgumentFailure() {
    return DatabaseFailure(kInvalidArgument,
                           "Arguments are of the wrong type, are out of acceptable range, or are in "
                           "conflict with one another.",
                           {});
}

}  // namespace dbaccess
