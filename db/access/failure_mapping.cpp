#include "db/access/failure_mapping.h"

#include <algorithm>
#include <array>

#include "db/access/failure_numbers.h"

namespace dbaccess {

namespace {

// The server's login errors: refused login and its kin (password expired,
// account locked, must change password, ...).
bool IsLoginError(std::int32_t number) {
    return number == 18456 || number == 18452 || number == 18470 ||
           (number >= 18486 && number <= 18488);
}

bool IsTimeout(const Message& m) { return m.sqlState == "HYT00" || m.sqlState == "HYT01"; }

enum class Description { DriverText, ServerMessage };

// One row per failure the program tells apart, tried in order; the first
// error message a row matches decides the number and the description.
struct Rule {
    bool (*matches)(Step, const Message&);
    std::int32_t number;
    Description description;
};

const std::array<Rule, 4> kRules{{
    {[](Step step, const Message& m) { return step == Step::Open && IsLoginError(m.number); },
     kAuthenticationFailed, Description::DriverText},
    {[](Step, const Message& m) { return IsTimeout(m); }, kAbortLimitReached,
     Description::DriverText},
    {[](Step step, const Message& m) { return step == Step::Statement && m.FromServer(); },
     kErrorsInCommand, Description::ServerMessage},
    {[](Step, const Message&) { return true; }, kUnspecifiedError, Description::DriverText},
}};

void Blot(std::string& text, const std::string& secret) {
    if (secret.empty()) return;
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 4)) {
        text.replace(at, secret.size(), "****");
    }
}

}  // namespace

DatabaseFailure MapFailure(Step step, std::vector<Message> messages, const std::string& secret) {
    std::vector<const Message*> errors;
    for (const Message& m : messages) {
        if (!m.IsInformation()) errors.push_back(&m);
    }
    std::int32_t number = kUnspecifiedError;
    std::string description = "The ODBC driver failed without a diagnostic.";
    if (errors.empty() && !messages.empty()) {
        // A call that failed with information only (the driver's note of a
        // broken link, for one) raised no error of the server.
        description = messages.front().text;
        Blot(description, secret);
    }
    for (const Rule& rule : kRules) {
        const auto hit = std::find_if(errors.begin(), errors.end(),
                                      [&](const Message* m) { return rule.matches(step, *m); });
        if (hit == errors.end()) continue;
        number = rule.number;
        if (rule.description == Description::ServerMessage) {
            std::string text = (*hit)->ServerText();
            Blot(text, secret);
            description = kServerMessagePrefix + text;
        } else {
            description = (*hit)->text;
            Blot(description, secret);
        }
        break;
    }
    for (Message& m : messages) {
        Blot(m.text, secret);
    }
    return DatabaseFailure(number, std::move(description), std::move(messages));
}

DatabaseFailure ObjectClosedFailure() {
    return DatabaseFailure(kObjectClosed,
                           "Operation is not allowed when the object is closed.", {});
}

}  // namespace dbaccess
