/*
 * Checks how MapFailure turns a list of driver messages into one failure number and description.
 * Small builders make messages as a server or a driver would report them, a table pairs each list
 * and step with the expected outcome, and one parameterised test runs every row. The messages go
 * in through the same fields that MapFailure reads, so no connection or driver is needed. The
 * outcome depends on severity, SQLSTATE, native number and the order of the messages, so a change
 * to a builder's defaults can move many rows to another rule.
 */
#include "db/access/failure_mapping.h"

#include <gtest/gtest.h>

#include "db/access/failure_numbers.h"

namespace dbaccess {
namespace {

// The default severity 16 is above 10, so the message counts as an error, and above 0, so
// FromServer holds. State, server and line are filled in for completeness; the mapping does not
// read them.
Message ServerError(std::int32_t number, const std::string& state, const std::string& text, int severity = 16) {
    Message m;
    m.sqlState = state;
    m.number = number;
    m.severity = severity;
    m.state = 1;
    m.server = "SRV";
    m.line = 1;
    m.text = "[FreeTDS][SQL Server]" + text;
    return m;
}

// Severity keeps its default of -1, so FromServer is false and IsInformation falls back to the
// SQLSTATE, where a leading 01 means information. The text has the same tags as a server message,
// which shows that the tags do not decide where a message came from.
Message DriverError(const std::string& state, const std::string& text, std::int32_t number = 0) {
    Message m;
    m.sqlState = state;
    m.number = number;
    m.text = "[FreeTDS][SQL Server]" + text;
    return m;
}

// Severity 0 is within the 0 to 10 range of information, so MapFailure leaves the message out of
// the errors it searches.
Message Info(const std::string& text) {
    Message m = ServerError(0, "01000", text, 0);
    return m;
}

struct MappingCase {
    // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* what;
    Step step;
    std::vector<Message> messages;
    std::int32_t number;
    std::string description;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.what; }

class FailureMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(FailureMappingTest, GivesTheNumberAndDescription) {
    const MappingCase& c = GetParam();
    // MapFailure takes its messages by value and moves them into the failure. The constant case is
    // copied here, so its own list is still whole for the size check below.
    const DatabaseFailure f = MapFailure(c.step, c.messages);
    EXPECT_EQ(f.Number, c.number);
    EXPECT_EQ(f.Description, c.description);
    // The failure must carry every message, also information and errors that did not decide the
    // number.
    EXPECT_EQ(f.Messages.size(), c.messages.size());
}

// A std::string, because the plain character pointer could not be joined to a literal with +.
const std::string kPrefix = kServerMessagePrefix;

// The rows pin the edges of the rules. 18486 and 18488 are the ends of the login range and 18489
// lies just past it. While opening, the first error with a nonzero number decides: 08001 with
// number 0 is passed over to reach 18488, but 4060 ahead of 18456 gives kUnspecifiedError with the
// text of 4060. In a statement the same 18456 is an ordinary server error, and HYT00 counts as a
// time-out only there.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureMappingTest,
    ::testing::Values(
        MappingCase{"login_42000",
                    Step::Open,
                    {ServerError(18456, "42000", "Login failed for user 'sa'.", 14),
                     DriverError("08001", "Unable to connect to data source")},
                    kAuthenticationFailed,
                    "[FreeTDS][SQL Server]Login failed for user 'sa'."},
        MappingCase{"login_28000_behind_another_error",
                    Step::Open,
                    {DriverError("08001", "Unable to connect to data source"),
                     ServerError(18488, "28000", "Must change password.", 14)},
                    kAuthenticationFailed,
                    "[FreeTDS][SQL Server]Must change password."},
        MappingCase{"login_kin_18452",
                    Step::Open,
                    {ServerError(18452, "28000", "Untrusted.", 14)},
                    kAuthenticationFailed,
                    "[FreeTDS][SQL Server]Untrusted."},
        MappingCase{"login_kin_18470",
                    Step::Open,
                    {ServerError(18470, "42000", "Disabled.", 14)},
                    kAuthenticationFailed,
                    "[FreeTDS][SQL Server]Disabled."},
        MappingCase{"login_kin_18486",
                    Step::Open,
                    {ServerError(18486, "42000", "Locked.", 14)},
                    kAuthenticationFailed,
                    "[FreeTDS][SQL Server]Locked."},
        MappingCase{"not_a_login_error_18489",
                    Step::Open,
                    {ServerError(18489, "42000", "Other.", 14)},
                    kUnspecifiedError,
                    "[FreeTDS][SQL Server]Other."},
        MappingCase{"cannot_open_database",
                    Step::Open,
                    {ServerError(4060, "42000", "Cannot open database \"X\".", 11)},
                    kUnspecifiedError,
                    "[FreeTDS][SQL Server]Cannot open database \"X\"."},
        MappingCase{
            "database_not_openable_then_login_failed",
            Step::Open,
            {ServerError(4060, "42000", "Cannot open database \"X\" requested by the login. The login failed.", 11),
             ServerError(18456, "28000", "Login failed for user 'sa'.", 14)},
            kUnspecifiedError,
            "[FreeTDS][SQL Server]Cannot open database \"X\" requested by the login. The login failed."},
        MappingCase{"server_unreachable",
                    Step::Open,
                    {DriverError("08001", "Unable to connect to data source", 20009)},
                    kUnspecifiedError,
                    "[FreeTDS][SQL Server]Unable to connect to data source"},
        MappingCase{"login_error_text_in_a_statement",
                    Step::Statement,
                    {ServerError(18456, "42000", "Login failed.", 14)},
                    kErrorsInCommand,
                    kPrefix + "Login failed."},
        MappingCase{"timeout_HYT00",
                    Step::Statement,
                    {DriverError("HYT00", "Timeout expired")},
                    kAbortLimitReached,
                    "[FreeTDS][SQL Server]Timeout expired"},
        MappingCase{"timeout_HYT01",
                    Step::Statement,
                    {DriverError("HYT01", "Timeout expired")},
                    kAbortLimitReached,
                    "[FreeTDS][SQL Server]Timeout expired"},
        MappingCase{"login_timeout_is_no_statement_timeout",
                    Step::Open,
                    {DriverError("HYT00", "Timeout expired")},
                    kUnspecifiedError,
                    "[FreeTDS][SQL Server]Timeout expired"},
        MappingCase{"server_error",
                    Step::Statement,
                    {ServerError(3701, "42S02", "Cannot drop the database 'x'.", 11)},
                    kErrorsInCommand,
                    kPrefix + "Cannot drop the database 'x'."},
        MappingCase{"first_error_of_several_after_info",
                    Step::Statement,
                    {Info("hello"), ServerError(50000, "42000", "first"), ServerError(50000, "42000", "second")},
                    kErrorsInCommand,
                    kPrefix + "first"},
        MappingCase{"other_driver_tag",
                    Step::Statement,
                    {[] {
                        // The builder would put its own tags in front, so the whole text is
                        // replaced afterwards. The first two tags are skipped because neither is
                        // exactly [SQL Server]; the third is, so the server's words start after it
                        // and the fixed prefix takes the place of all three.
                        Message m = ServerError(208, "42S02", "");
                        m.text = "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Invalid object name 'T'.";
                        return m;
                    }()},
                    kErrorsInCommand,
                    kPrefix + "Invalid object name 'T'."},
        MappingCase{"link_broken_in_a_statement",
                    Step::Statement,
                    {DriverError("08S01", "Communication link failure", 20004)},
                    kUnspecifiedError,
                    "[FreeTDS][SQL Server]Communication link failure"},
        MappingCase{"information_only",
                    Step::Statement,
                    {[] {
                        Message m = DriverError("01000", "Unexpected EOF from the server", 20017);
                        // Severity 9 makes this information in spite of its nonzero number. It
                        // would pass FromServer, but it is filtered out before the rules run, so
                        // none of them matches and the description is the first message's full
                        // text.
                        m.severity = 9;
                        return m;
                    }()},
                    kUnspecifiedError,
                    "[FreeTDS][SQL Server]Unexpected EOF from the server"},
        MappingCase{
            "no_diagnostic", Step::Statement, {}, kUnspecifiedError, "The ODBC driver failed without a diagnostic."}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace dbaccess
