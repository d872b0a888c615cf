// A whole run with its Nth operation failing, for every N the run reaches:
// each file, process, box and pause operation of the platform and each
// operation of the database access layer, against the stand-in through the
// real driver, with the person at the machine and the minutes of waiting
// played by fakes. Whatever fails, the run ends, the completion marker
// exists only when the action completed, the output log holds the report of
// the step that failed (or is unchanged where the run ends quietly), no
// statement follows a failure that stops the run, and the connection is
// released.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/run_checks.h"
#include "app/whole_run_test_fixture.h"
#include "common/failure.h"
#include "db/access/failure_numbers.h"
#include "db/access/operation_hook.h"
#include "platform/countdown_fake.h"
#include "records/completion_marker.h"

namespace modTalmerin {
namespace {

using apptest::kEarlierLog;
using apptest::Outcome;
using platform::Countdown;

const std::string kDriverTag = "[Microsoft][ODBC SQL Server Driver][SQL Server]";
const std::string kInUse = "Cannot drop database \"" + apptest::kDatabase + "\" because it is currently in use.";
const std::string kSetupFailedBox = "An error occured - Unable to complete the database setup";
// The records are written whole: staged, then moved onto their paths.
const std::string kOutputLog = "C:\\output.log";
const std::string kScriptNotRunLine = "InitDatabase (Build tables\\triggers\\views..) Error : Unable to run script";

// The boxes of the two reporting tables for a database failure.
std::string ConnectionBox(const Failure& failure) {
    switch (failure.Number) {
        case dbaccess::kUnspecifiedError: return "Cannot open database requested in this login . Login fails.";
        case dbaccess::kAuthenticationFailed:
            return "Login failed for user or General network error. Check your network documentation.";
        case dbaccess::kObjectClosed: return "There is no connection to the server";
        default: return failure.Description;
    }
}

std::string StatementBox(const Failure& failure) {
    switch (failure.Number) {
        case dbaccess::kErrorsInCommand: return failure.Description.substr(kDriverTag.size());
        case dbaccess::kAbortLimitReached: return "The connection to the server has timed out";
        default: return failure.Description;
    }
}

// The clean run: its operations and what it leaves.
struct CleanRun {
    std::vector<Countdown::Operation> operations;
    Outcome outcome;

    std::size_t IndexOf(const std::string& name, const std::string& subjectStart = "") const {
        for (std::size_t i = 0; i < operations.size(); ++i) {
            if (operations[i].name == name && operations[i].subject.rfind(subjectStart, 0) == 0) return i;
        }
        ADD_FAILURE() << "the clean run has no " << name << " " << subjectStart;
        return operations.size();
    }
    // The last one: the marker's path is staged twice, by the look that it
    // can be made and by its write.
    std::size_t LastIndexOf(const std::string& name, const std::string& subjectStart) const {
        for (std::size_t i = operations.size(); i-- > 0;) {
            if (operations[i].name == name && operations[i].subject.rfind(subjectStart, 0) == 0) return i;
        }
        ADD_FAILURE() << "the clean run has no " << name << " " << subjectStart;
        return operations.size();
    }
    std::size_t Count(const std::string& name, const std::string& subjectStart, std::size_t before) const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < before; ++i) {
            count += operations[i].name == name && operations[i].subject.rfind(subjectStart, 0) == 0;
        }
        return count;
    }
    // What had happened when operation `i` came: the boxes shown and the
    // statements sent before it.
    Outcome Before(std::size_t i) const {
        Outcome o;
        for (std::size_t k = 0; k < i; ++k) {
            const Countdown::Operation& op = operations[k];
            if (op.name == "box") o.boxes.push_back(op.subject);
            if (op.name == "execute" || op.name == "row-set open") o.statements.push_back(op.subject);
        }
        return o;
    }
};

// The look for the marker after its delete (there is none to delete): when
// it fails, whether a marker stays cannot be told, and the run stops there.
std::size_t MarkerLook(const CleanRun& clean) { return clean.IndexOf("exists", CompletionMarkerPath()); }

// The file of the run's own made beside the marker, to see that the marker
// can be made, and the add's beside the query tool's output: when either
// fails, the run stops there, before the server.
std::size_t MarkerProbe(const CleanRun& clean) { return clean.IndexOf("stage", CompletionMarkerPath()); }
std::size_t LastProbe(const CleanRun& clean) {
    const bool add = clean.outcome.statements.back().rfind("CREATE DATABASE", 0) == 0;
    return add ? clean.IndexOf("stage", "C:\\Temp\\OutputFile.sql") : MarkerProbe(clean);
}
const std::string kTempFolderBox = TempFolderNotWritableText("C:\\Temp");
const std::string kTempFolderLine = std::string(kTempFolderLogPrefix) + "C:\\Temp: ";

bool IsStatement(const Countdown::Operation& op) { return op.name == "execute" || op.name == "row-set open"; }

// The statements a run tried to send but was refused by the countdown.
std::vector<std::string> Refused(const std::vector<Countdown::Operation>& operations) {
    std::vector<std::string> refused;
    for (const Countdown::Operation& op : operations) {
        if (op.failed && IsStatement(op)) refused.push_back(op.subject);
    }
    return refused;
}

// The failed statement itself; and, when every later database operation
// fails too, the drop after a session termination that failed: the
// termination ends quietly whatever fails in it, and the drop is tried.
std::vector<std::string> ExpectedRefused(const CleanRun& clean, std::size_t i, Countdown::Mode mode,
                                         bool databaseFails) {
    std::vector<std::string> refused;
    if (IsStatement(clean.operations[i])) refused.push_back(clean.operations[i].subject);
    const std::size_t drop = clean.IndexOf("execute", "DROP DATABASE");
    if (mode == Countdown::Mode::FromThenOn && databaseFails && i >= clean.IndexOf("execute", "sp_who") && i < drop) {
        refused.push_back(clean.operations[drop].subject);
    }
    return refused;
}

class FaultSweep : public apptest::WholeRun {
protected:
    void SetUp() override {
        WholeRun::SetUp();
        dbaccess::SetOperationHook([this](dbaccess::Operation operation, const std::string& subject) {
            countdown.Count(dbaccess::OperationName(operation), subject);
        });
    }

    void RunTool(const std::string& arguments) override {
        platform::CountedServices counted(countdown);
        WholeRun::RunTool(arguments);
    }

    CleanRun Clean(const std::string& choice) {
        countdown.Watch();
        CleanRun clean;
        clean.outcome = Run(choice);
        clean.operations = countdown.Operations();
        return clean;
    }

    // Runs with N = 1, 2, ... until a run no longer reaches N (counting the
    // operations named in `only`, or all), and compares each with what
    // `expected` says for the operation that failed first.
    template <typename Expected>
    void Sweep(const std::string& choice, Countdown::Mode mode, const Failure& failure, Expected expected,
               const std::set<std::string>& only = {}) {
        const CleanRun clean = Clean(choice);
        std::vector<std::size_t> counted;
        for (std::size_t i = 0; i < clean.operations.size(); ++i) {
            if (only.empty() || only.count(clean.operations[i].name) > 0) counted.push_back(i);
        }
        std::size_t n = 1;
        for (;; ++n) {
            countdown.Arm(n, mode, failure, only);
            const Outcome outcome = Run(choice);
            if (!countdown.Reached()) break;
            ASSERT_LE(n, counted.size());
            const std::size_t i = counted[n - 1];
            const std::vector<Countdown::Operation>& operations = countdown.Operations();
            ASSERT_LT(i, operations.size());
            const Countdown::Operation& failed = operations[i];
            SCOPED_TRACE("operation " + std::to_string(i + 1) + ": " + failed.name + " " + failed.subject);
            // The run up to the failure is the clean run's.
            EXPECT_TRUE(failed.failed);
            for (std::size_t k = 0; k <= i; ++k) {
                ASSERT_EQ(operations[k].name, clean.operations[k].name);
                ASSERT_EQ(operations[k].subject, clean.operations[k].subject);
            }
            apptest::ExpectSame(outcome, expected(clean, i));
            const bool databaseFails = only.empty() || only.count("execute") > 0;
            EXPECT_EQ(Refused(operations), ExpectedRefused(clean, i, mode, databaseFails));
        }
        EXPECT_EQ(n - 1, counted.size()) << "every operation of the clean run failed once";
    }

    Countdown countdown;
};

// What a run with only operation `i` failing leaves: the report of the step
// it belongs to, or the clean outcome where the failure is ignored or retried.
Outcome FailedOnce(const CleanRun& clean, std::size_t i, const Failure& failure) {
    const Countdown::Operation& op = clean.operations[i];
    const std::string& markerPath = CompletionMarkerPath();
    Outcome o = clean.Before(i);
    auto report = [&](const std::string& box, const std::string& line) {
        o.boxes.push_back(box);
        o.log = line + "\r\n";
    };
    const std::size_t open = clean.IndexOf("connection open");
    const std::size_t sessionList = clean.IndexOf("execute", "sp_who");
    const std::size_t drop = clean.IndexOf("execute", "DROP DATABASE");
    const bool add = clean.outcome.statements.back().rfind("CREATE DATABASE", 0) == 0;
    const std::size_t create = add ? clean.IndexOf("execute", "CREATE DATABASE") : clean.operations.size();
    const std::size_t start = add ? clean.IndexOf("process start") : clean.operations.size();
    const std::size_t last = clean.operations.size() - 1;

    Outcome finished = clean.outcome;
    if (i == MarkerLook(clean)) {
        report(kMarkerRemainsText, kMarkerRemainsLogPrefix + failure.Description);
        return o;
    }
    if (i == MarkerProbe(clean)) {
        report(kMarkerCannotBeMadeText, kMarkerCannotBeMadeLogPrefix + failure.Description);
        return o;
    }
    if (add && i == LastProbe(clean)) {
        report(kTempFolderBox, kTempFolderLine + failure.Description);
        return o;
    }
    if (i < open || op.name == "length") return finished;  // the marker's delete; the kill log's size cap
    if (i == last) {                                       // the close: after the action
        o = finished;
        o.boxes.push_back(ConnectionBox(failure));
        o.log = "Open Connection Error: " + failure.Description + "\r\n";
        return o;
    }
    if (i == open) {
        report(ConnectionBox(failure), "Open Connection Error: " + failure.Description);
    } else if (i < sessionList || i == drop || (!add && op.subject == markerPath)) {
        report(StatementBox(failure), "Drop Database Error: " + failure.Description);
    } else if (i < drop) {
        // Session termination ends quietly; the drop follows, and fails on a
        // session left running.
        if (clean.Count("execute", "KILL", i) == clean.Count("execute", "KILL", clean.operations.size())) {
            return finished;
        }
        o.statements.push_back(clean.operations[drop].subject);
        const Failure inUse(dbaccess::kErrorsInCommand, kDriverTag + kInUse);
        report(StatementBox(inUse), "Drop Database Error: " + inUse.Description);
    } else if (i == create) {
        report(StatementBox(failure), "Create Database Error: " + failure.Description);
    } else if (i <= start) {  // the old output's removal, the launch
        report(kSetupFailedBox, kScriptNotRunLine);
    } else {  // the collection tries the step again at once: the tool has ended
        o = finished;
        o.pauses = 1;
    }
    return o;
}

// From operation `i` on everything fails, boxes and log writes included: the
// run stands still there and ends quietly, the connection left to the end
// of the process.
Outcome FailingFromThenOn(const CleanRun& clean, std::size_t i) {
    Outcome o = clean.Before(i);
    o.log = kEarlierLog;
    if (i <= LastProbe(clean)) return o;  // no connection to release
    for (std::size_t k = LastProbe(clean) + 1; k < i; ++k) {
        const Countdown::Operation& op = clean.operations[k];
        if (op.name == "stage" && op.subject == kOutputLog) o.log = clean.outcome.log;
        if (op.name == "stage" && op.subject == CompletionMarkerPath()) o.marker = true;
    }
    o.released = false;
    return o;
}

// The file operations fail from operation `i` on, while boxes and the
// server still work: every report that follows shows its box, and each log
// line that fails passes the failure on to the next report up the chain,
// the last one ending the run quietly.
Outcome FilesFailingFromThenOn(const CleanRun& clean, std::size_t i, const Failure& failure) {
    const bool add = clean.outcome.statements.back().rfind("CREATE DATABASE", 0) == 0;
    const std::size_t end = add ? clean.IndexOf("process start") : clean.LastIndexOf("stage", CompletionMarkerPath());
    // What had happened at operation `k`, the output log left as it was.
    auto quietFrom = [&](std::size_t k) {
        Outcome o = clean.Before(k);
        o.log = kEarlierLog;
        o.released = false;
        return o;
    };
    // The first kill-log line that fails ends the session termination.
    std::size_t firstFailingLine = end;
    for (std::size_t k = end; k-- > i;) {
        if (clean.operations[k].name == "append" && clean.operations[k].subject == "c:\\Talmerin.log") {
            firstFailingLine = k;
        }
    }
    const std::size_t kills = clean.Count("execute", "KILL", clean.operations.size());
    Outcome o;
    if (i <= MarkerLook(clean)) {  // the box, then its log line fails
        o = clean.Before(i);
        o.log = kEarlierLog;
        o.boxes.emplace_back(kMarkerRemainsText);
        return o;
    }
    if (i <= LastProbe(clean)) {  // the first probe that fails: its box, then its log line fails
        o = clean.Before(i);
        o.log = kEarlierLog;
        o.boxes.push_back(i <= MarkerProbe(clean) ? kMarkerCannotBeMadeText : kTempFolderBox);
        return o;
    }
    if (firstFailingLine < end && clean.Count("execute", "KILL", firstFailingLine) < kills) {
        o = quietFrom(firstFailingLine);
        o.statements.push_back(clean.operations[clean.IndexOf("execute", "DROP DATABASE")].subject);
        o.boxes.push_back(kInUse);
    } else if (i <= end && !add) {  // dropped; the marker cannot be written
        o = quietFrom(end);
        o.boxes.push_back(StatementBox(failure));
    } else if (i <= end) {  // the tool's old output stays: it is not started
        o = quietFrom(end);
        o.boxes.push_back(kSetupFailedBox);
        o.boxes.push_back(StatementBox(failure));
    } else {  // the collection's step, tried until the deadline
        o = quietFrom(clean.operations.size());
        o.boxes.emplace_back("Database may not be completed");
        o.boxes.push_back(StatementBox(failure));
        o.pauses = 12;  // the one cut short by the tool's end, and eleven of 30 s
        if (i > clean.IndexOf("stage", kOutputLog)) o.log = clean.outcome.log;
    }
    o.boxes.push_back(ConnectionBox(failure));
    return o;
}

// Every database operation fails from operation `i` on, as on a connection
// that broke: the step's report, then the close fails too and the session
// reports that last.
Outcome DatabaseFailingFromThenOn(const CleanRun& clean, std::size_t i, const Failure& failure) {
    const std::size_t last = clean.operations.size() - 1;
    Outcome o = i == last ? clean.outcome : clean.Before(i);
    if (i != clean.IndexOf("connection open") && i != last) o.boxes.push_back(StatementBox(failure));
    o.boxes.push_back(ConnectionBox(failure));
    o.log = "Open Connection Error: " + failure.Description + "\r\n";
    return o;
}

const std::set<std::string> kDatabaseOperations = {"connection open", "execute",    "row-set open",
                                                   "fetch",           "field read", "close"};

const std::set<std::string> kFileOperations = {"replace", "append", "length", "delete",    "read",
                                               "stage",   "exists", "open",   "file close"};

TEST_F(FaultSweep, AddAnsweredYesOverADatabaseInUseWithOneFailure) {
    const Failure failure(dbaccess::kErrorsInCommand, kDriverTag + "The injected fault.");
    Sweep("a", Countdown::Mode::Once, failure,
          [&](const CleanRun& clean, std::size_t i) { return FailedOnce(clean, i, failure); });
}

TEST_F(FaultSweep, RemoveOfADatabaseInUseWithOneFailure) {
    const Failure failure(dbaccess::kAbortLimitReached, "Query timeout expired");
    Sweep("r", Countdown::Mode::Once, failure,
          [&](const CleanRun& clean, std::size_t i) { return FailedOnce(clean, i, failure); });
}

// The script fails: its message goes to the output log, and the box that
// points there is a step of the collection, tried again when it fails.
TEST_F(FaultSweep, AddWhoseScriptFailsWithOneFailure) {
    toolOutput = "1> Msg 2714, Level 16, State 6, Server S, Line 1\r\nThere is already an object named 't'.\r\n1> ";
    const Failure failure(dbaccess::kErrorsInCommand, kDriverTag + "The injected fault.");
    Sweep("a", Countdown::Mode::Once, failure,
          [&](const CleanRun& clean, std::size_t i) { return FailedOnce(clean, i, failure); });
}

TEST_F(FaultSweep, AddWithEverythingFailingFromSomePointOn) {
    Sweep("a", Countdown::Mode::FromThenOn, Failure(57, "Device I/O error"), FailingFromThenOn);
}

TEST_F(FaultSweep, RemoveWithEverythingFailingFromSomePointOn) {
    Sweep("r", Countdown::Mode::FromThenOn, Failure(57, "Device I/O error"), FailingFromThenOn);
}

TEST_F(FaultSweep, AddWithTheFilesFailingFromSomePointOn) {
    const Failure failure(57, "Device I/O error");
    Sweep(
        "a", Countdown::Mode::FromThenOn, failure,
        [&](const CleanRun& clean, std::size_t i) { return FilesFailingFromThenOn(clean, i, failure); },
        kFileOperations);
}

TEST_F(FaultSweep, RemoveWithTheFilesFailingFromSomePointOn) {
    const Failure failure(70, "Permission denied");
    Sweep(
        "r", Countdown::Mode::FromThenOn, failure,
        [&](const CleanRun& clean, std::size_t i) { return FilesFailingFromThenOn(clean, i, failure); },
        kFileOperations);
}

TEST_F(FaultSweep, AddOverABrokenConnection) {
    const Failure failure(dbaccess::kUnspecifiedError, "[FreeTDS][SQL Server]Communication link failure");
    Sweep(
        "a", Countdown::Mode::FromThenOn, failure,
        [&](const CleanRun& clean, std::size_t i) { return DatabaseFailingFromThenOn(clean, i, failure); },
        kDatabaseOperations);
}

TEST_F(FaultSweep, RemoveOverABrokenConnection) {
    const Failure failure(dbaccess::kObjectClosed, "Operation is not allowed when the object is closed.");
    Sweep(
        "r", Countdown::Mode::FromThenOn, failure,
        [&](const CleanRun& clean, std::size_t i) { return DatabaseFailingFromThenOn(clean, i, failure); },
        kDatabaseOperations);
}

// The clean runs the sweeps start from.
TEST_F(FaultSweep, TheRunsTheSweepsStartFrom) {
    const CleanRun add = Clean("a");
    EXPECT_TRUE(add.outcome.marker);
    EXPECT_EQ(add.outcome.log, "\r\n");
    ASSERT_EQ(add.outcome.statements.size(), 6u);  // existence, sp_who, two KILLs, drop, create
    EXPECT_EQ(add.outcome.statements[4], "DROP DATABASE [FaultDb]");
    toolOutput = "Msg 50000 >";
    const CleanRun failedScript = Clean("a");
    EXPECT_FALSE(failedScript.outcome.marker);
    EXPECT_EQ(failedScript.outcome.log, "Msg 50000\r\n\r\n\r\n");
    ASSERT_EQ(failedScript.outcome.boxes.size(), 2u);
    EXPECT_EQ(failedScript.outcome.boxes[1],
              "An error occured - Unable to complete the database setup\r\nsee file: C:\\output.log");
    const CleanRun remove = Clean("r");
    EXPECT_TRUE(remove.outcome.marker);
    EXPECT_EQ(remove.outcome.log, kEarlierLog);
    EXPECT_EQ(remove.outcome.statements.size(), 5u);
    EXPECT_TRUE(remove.outcome.boxes.empty());
}

}  // namespace
}  // namespace modTalmerin
