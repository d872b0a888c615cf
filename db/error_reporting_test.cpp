// Failure reports: the box text each number selects, then the output-log line.
#include "db/error_reporting.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/run_settings.h"
#include "db/access/failure_numbers.h"
#include "platform/message_boxes_fake.h"
#include "platform/services.h"
#include "platform/text_encoding.h"
#include "tests/support/standin_harness.h"

namespace modTalmerin {
namespace {

// Exactly 47 characters long, the same length that the statement report cuts off.
const std::string kTag = "[Microsoft][ODBC SQL Server Driver][SQL Server]";

enum class Path { Connection, Statement };

struct ReportCase {
    const char* what;
    Path path;
    std::int32_t number;
    std::string description;
    // The text expected in the box. The log line is checked against description instead, since the
    // log gets it uncut.
    std::string box;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.what; }

class Reports : public testing::Test {
protected:
    void SetUp() override {
        platform::Current().boxes = &boxes;
        // Each test logs into its own folder, so a report finds no lines but those its test wrote.
        RunSettings.OutputFile = folder.file("output.log");
    }
    // RunSettings is shared by the whole test program; without the reset, later tests would
    // inherit a path into this test's folder.
    void TearDown() override { RunSettings = RunSettingsRecord{}; }

    // Lets one test body drive both reports. The prefix is unused on the connection path, where
    // the report supplies its own.
    void Report(Path path, const Failure& failure, const std::string& prefix) {
        if (path == Path::Connection) {
            ReportConnectionError(failure);
        } else {
            ReportStatementError(failure, prefix);
        }
    }

    testsupport::TempFolder folder;
    platform::ScopedServices services;
    platform::FakeMessageBoxes boxes;
};

class FailureReport : public Reports, public testing::WithParamInterface<ReportCase> {};

// Checks the text, the style and the log line of one report, and also that the box comes before
// the line.
TEST_P(FailureReport, ShowsTheChosenTextThenLogsTheWholeDescription) {
    const ReportCase& c = GetParam();
    const std::string prefix = c.path == Path::Connection ? "Open Connection Error: " : "Create Database Error: ";
    // Gives the log some content beforehand, so that the hook below can tell whether the report
    // has already touched it.
    testsupport::WriteFile(RunSettings.OutputFile, "line of an earlier report\r\n");
    // Runs while the box is being shown. If the log were written first, the file would no longer
    // hold just the earlier line at this moment.
    boxes.onShow = [&](const platform::ShownBox&) {
        EXPECT_EQ(testsupport::ReadFile(RunSettings.OutputFile), "line of an earlier report\r\n")
            << "the log line came before the box";
    };

    Report(c.path, Failure(c.number, c.description), prefix);

    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.box);
    EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Error);
    // The earlier line is gone from the expected content, so a report replaces what the file held.
    // The description is compared in the code page form, because the log is not written as UTF-8.
    EXPECT_EQ(testsupport::ReadFile(RunSettings.OutputFile), platform::ToCodePage(prefix + c.description) + "\r\n");
}

// These 47 characters take 94 bytes. A cut that counted bytes would stop after 47 of them, in the
// middle of the 24th character, so this text tells the two ways of counting apart.
const std::string kFortySevenE = [] {
    std::string text;
    for (int i = 0; i < 47; ++i) text += "\xc3\xa9";  // é, two bytes each
    return text;
}();

// Several numbers appear under both paths to show that the tables are separate: kObjectClosed has
// a fixed text for a connection but shows the description for a statement. The cases around the
// tag test the limit: 46 characters are shown whole, while exactly 47 are cut and leave an empty
// box.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FailureReport,
    testing::Values(
        ReportCase{"EFail", Path::Connection, dbaccess::kUnspecifiedError,
                   "[unixODBC][FreeTDS][SQL Server]Unable to connect to data source",
                   "Cannot open database requested in this login . Login fails."},
        ReportCase{"AuthFailed", Path::Connection, dbaccess::kAuthenticationFailed,
                   kTag + "Login failed for user 'sa'.",
                   "Login failed for user or General network error. Check your network documentation."},
        ReportCase{"ObjectClosed", Path::Connection, dbaccess::kObjectClosed,
                   "Operation is not allowed when the object is closed.", "There is no connection to the server"},
        ReportCase{"ConnectionOther", Path::Connection, 70, "Permission denied: C:\\out.log",
                   "Permission denied: C:\\out.log"},
        ReportCase{"ConnectionEmpty", Path::Connection, 5, "", ""},
        // The statement table's numbers have no text of their own here.
        ReportCase{"ConnectionErrorsInCommand", Path::Connection, dbaccess::kErrorsInCommand,
                   kTag + "Invalid object name 'x'.", kTag + "Invalid object name 'x'."},
        ReportCase{"ConnectionTimeout", Path::Connection, dbaccess::kAbortLimitReached, "Query timeout expired",
                   "Query timeout expired"},
        ReportCase{"ServerMessage", Path::Statement, dbaccess::kErrorsInCommand,
                   kTag + "Cannot drop the database 'x', because it does not exist or you do not have permission.",
                   "Cannot drop the database 'x', because it does not exist or you do not have permission."},
        ReportCase{"CutByCharacters", Path::Statement, dbaccess::kErrorsInCommand,
                   kTag + "Die Datenbank 'Bücher' existiert bereits.", "Die Datenbank 'Bücher' existiert bereits."},
        ReportCase{"CutIgnoresWhatTheFirstCharactersAre", Path::Statement, dbaccess::kErrorsInCommand,
                   kFortySevenE + "ü rest", "ü rest"},
        ReportCase{"ExactlyTheTag", Path::Statement, dbaccess::kErrorsInCommand, kTag, ""},
        ReportCase{"ShorterThanTheTag", Path::Statement, dbaccess::kErrorsInCommand, kTag.substr(0, 46),
                   kTag.substr(0, 46)},
        // 46 characters in 92 bytes: shorter than the tag, shown whole.
        ReportCase{"ShorterInCharactersThanInBytes", Path::Statement, dbaccess::kErrorsInCommand,
                   kFortySevenE.substr(2), kFortySevenE.substr(2)},
        ReportCase{"ErrorsInCommandEmpty", Path::Statement, dbaccess::kErrorsInCommand, "", ""},
        ReportCase{"Timeout", Path::Statement, dbaccess::kAbortLimitReached, "[FreeTDS][SQL Server]Query timeout",
                   "The connection to the server has timed out"},
        // The connection table's numbers have no text of their own here.
        ReportCase{"StatementEFail", Path::Statement, dbaccess::kUnspecifiedError, "Communication link failure",
                   "Communication link failure"},
        ReportCase{"StatementAuthFailed", Path::Statement, dbaccess::kAuthenticationFailed, "Login failed",
                   "Login failed"},
        ReportCase{"StatementObjectClosed", Path::Statement, dbaccess::kObjectClosed, "closed", "closed"},
        ReportCase{"StatementOther", Path::Statement, 13,
                   "The size of the log file (/L) is not a whole number from 1 to 2147483647: 'x'",
                   "The size of the log file (/L) is not a whole number from 1 to 2147483647: 'x'"},
        ReportCase{"StatementEmpty", Path::Statement, 76, "", ""}),
    [](const testing::TestParamInfo<ReportCase>& p) { return std::string(p.param.what); });

// The output file lies in a folder that does not exist, so the log write fails. That failure has
// to reach the caller, and the box must have been shown by then.
TEST_F(Reports, OutputLogThatCannotBeWrittenFailsAfterTheBox) {
    RunSettings.OutputFile = folder.file("no such folder/output.log");
    for (Path path : {Path::Connection, Path::Statement}) {
        try {
            Report(path, Failure(dbaccess::kErrorsInCommand, kTag + "refused"), "Drop Database Error: ");
            // Reached only if the report returned normally, that is, if the failed log write was
            // swallowed.
            ADD_FAILURE() << "the report did not fail";
        } catch (const Failure& failure) {
            // The number must differ from the one passed in: what arrives is the failure of the
            // log write, not the failure being reported.
            EXPECT_NE(failure.Number, dbaccess::kErrorsInCommand);
            EXPECT_FALSE(failure.Description.empty());
        }
    }
    ASSERT_EQ(boxes.Shown().size(), 2u);
    // The loop takes the connection path first. Its table has no entry for kErrorsInCommand, so
    // the tag stays in the first box, while the statement path cuts it from the second.
    EXPECT_EQ(boxes.Shown()[0].text, kTag + "refused");
    EXPECT_EQ(boxes.Shown()[1].text, "refused");
    EXPECT_FALSE(testsupport::FileExists(RunSettings.OutputFile));
}

// Covers a Failure, which passes through unchanged, a library exception, which keeps its message
// under number 51, and exhausted memory, which has a number and text of its own.
TEST(CurrentFailure, GivesEveryCaughtExceptionANumberAndDescription) {
    // Raises the exception and calls CurrentFailure inside the handler, the only place where there
    // is an exception for it to rethrow.
    auto caught = [](auto raise) {
        try {
            raise();
        } catch (...) {
            return CurrentFailure();
        }
        // A raise that does not throw ends here, and number 0 matches none of the values expected
        // below.
        return Failure(0, "nothing raised");
    };
    const Failure database = caught([] { throw Failure(dbaccess::kErrorsInCommand, "refused"); });
    EXPECT_EQ(database.Number, dbaccess::kErrorsInCommand);
    EXPECT_EQ(database.Description, "refused");
    const Failure library = caught([] { throw std::length_error("basic_string::append"); });
    EXPECT_EQ(library.Number, 51);
    EXPECT_EQ(library.Description, "basic_string::append");
    // The text is the fixed "Out of memory" and not what(), whose wording for bad_alloc differs
    // between standard libraries.
    const Failure memory = caught([] { throw std::bad_alloc(); });
    EXPECT_EQ(memory.Number, 7);
    EXPECT_EQ(memory.Description, "Out of memory");
}

}  // namespace
}  // namespace modTalmerin
