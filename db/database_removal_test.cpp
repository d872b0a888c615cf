// Finding, ending the sessions of, and dropping an existing database, against
// the stand-in; the statements are compared as the server received them.
#include "db/database_removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/database_test_fixture.h"

namespace modTalmerin {
namespace {

using testsupport::ClientSession;
using Statements = std::vector<std::string>;

// sp_who gives the host name as the server keeps it, in 128 characters; the
// kill log takes it untrimmed.
std::string Host(std::string name) {
    // The padding is blanks: "hostA" is followed by 123 of them.
    name.resize(128, ' ');
    return name;
}

class DropDatabase : public dbtest::DatabaseWork {
protected:
    void SetUp() override {
        // The base replaces RunSettings with a fresh record, so the name has to be set after this
        // call.
        DatabaseWork::SetUp();
        RunSettings.DatabaseName = "MyDb";
    }

    // The server hands out the session ids, so the expected statement can only be built at run
    // time.
    std::string Kill(const ClientSession& session) const { return "KILL " + std::to_string(session.spid()); }
};

// The lookup returns no row, so neither sp_who nor a drop may follow it. The output log must not
// even come into being, because nothing failed.
TEST_F(DropDatabase, MissingOnRemoveWritesTheMarkerOnly) {
    OpenServerConnection();
    // Taken after the connection is opened, so that whatever opening it sends stays out of the
    // comparison below.
    const std::size_t mark = StatementCount();

    EXPECT_TRUE(DropExistingDatabase(false));

    ExpectStatementsFrom(mark, {"select * from sysdatabases where name = N'MyDb'"});
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(testsupport::ReadFile(folder.file("completion-marker.scs")), "1\r\n");
    EXPECT_FALSE(testsupport::FileExists(RunSettings.OutputFile));
}

// With confirm set, a missing database returns before the question is reached. The marker stays
// unwritten because the creation is still to come.
TEST_F(DropDatabase, MissingOnAddLeavesTheWayClearSilently) {
    OpenServerConnection();

    EXPECT_TRUE(DropExistingDatabase(true));

    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(MarkerWritten());
    EXPECT_FALSE(testsupport::FileExists(RunSettings.OutputFile));
}

// Two sessions are in the database to be dropped and one is in another, which shows both the order
// of the kills and that they are limited to the one database.
TEST_F(DropDatabase, RemoveEndsEverySessionInRowOrderThenDrops) {
    CreateDatabaseOnServer("[MyDb]");
    CreateDatabaseOnServer("[Other]");
    ClientSession first(server, "MyDb", "hostA");
    ClientSession elsewhere(server, "Other", "hostB");
    // An empty host name must come out as nothing in the kill log, not as 128 blanks.
    ClientSession second(server, "MyDb", "");  // sp_who shows a null hostname
    // The server lists its sessions by id.
    const ClientSession* inOrder[] = {&first, &second};
    // The order of creation does not settle which session has the lower id, so the expected order
    // is sorted by id here.
    if (second.spid() < first.spid()) std::swap(inOrder[0], inOrder[1]);
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    EXPECT_TRUE(DropExistingDatabase(false));

    ExpectStatementsFrom(mark, {"select * from sysdatabases where name = N'MyDb'", "sp_who", Kill(*inOrder[0]),
                                Kill(*inOrder[1]), "DROP DATABASE [MyDb]"});
    // Builds the expected log line of a session; comparing the pointer with &first tells which of
    // the two host names belongs in it.
    auto line = [&](const ClientSession* s) {
        return std::string("Kill Process>DBName:MyDb Host:") + (s == &first ? Host("hostA") : "") +
               " User:" + server.login() + "\r\n";
    };
    EXPECT_EQ(KillLog(), line(inOrder[0]) + line(inOrder[1]));
    EXPECT_FALSE(first.alive());
    EXPECT_FALSE(second.alive());
    // The session in Other is the proof that sessions are picked by database and not ended
    // wholesale.
    EXPECT_TRUE(elsewhere.alive());
    EXPECT_FALSE(DatabaseOnServer("'MyDb'"));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(MarkerWritten());
}

// The database is created as MyDb and configured as MYdb. Matching sessions by exact spelling
// would leave this one running, and the drop would then be refused because the database is in use.
TEST_F(DropDatabase, SessionNamedInOtherLetterCaseIsEnded) {
    CreateDatabaseOnServer("[MyDb]");
    ClientSession user(server, "MyDb", "hostA");
    RunSettings.DatabaseName = "MYdb";
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    EXPECT_TRUE(DropExistingDatabase(false));

    ExpectStatementsFrom(
        mark, {"select * from sysdatabases where name = N'MYdb'", "sp_who", Kill(user), "DROP DATABASE [MYdb]"});
    // The kill log spells the name as the server lists it, MyDb, while the statements above carry
    // the configured MYdb.
    EXPECT_EQ(KillLog(), "Kill Process>DBName:MyDb Host:" + Host("hostA") + " User:" + server.login() + "\r\n");
    EXPECT_FALSE(DatabaseOnServer("'MyDb'"));
}

// The sessions are still listed with sp_who, but none matches, so there is no KILL and
// Talmerin.log is not created at all.
TEST_F(DropDatabase, NoSessionInTheDatabaseLeavesTheKillLogAlone) {
    CreateDatabaseOnServer("[MyDb]");
    ClientSession bystander(server, "master", "hostA");
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    EXPECT_TRUE(DropExistingDatabase(false));

    ExpectStatementsFrom(mark, {"select * from sysdatabases where name = N'MyDb'", "sp_who", "DROP DATABASE [MyDb]"});
    EXPECT_FALSE(testsupport::FileExists(folder.file("Talmerin.log")));
    EXPECT_TRUE(bystander.alive());
}

TEST_F(DropDatabase, RefusedDropIsReportedWithoutMarker) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    CreateDatabaseOnServer("[MyDb]");
    // The fault matches the drop alone; the lookup and the session list before it run normally.
    server.setFaults({testsupport::Fault::Fail(
        "DROP DATABASE", 3701, 16, "Cannot drop the database 'MyDb', because you do not have permission.")});
    OpenServerConnection();

    EXPECT_FALSE(DropExistingDatabase(false));

    // One failure gives two different texts: the box shows the server's message with the 47
    // characters of the driver tag cut off, while the log line keeps the tag after its prefix.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Cannot drop the database 'MyDb', because you do not have permission.");
    EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Error);
    EXPECT_EQ(OutputLog(),
              "Drop Database Error: [Microsoft][ODBC SQL Server Driver][SQL Server]"
              "Cannot drop the database 'MyDb', because you do not have permission.\r\n");
    EXPECT_FALSE(MarkerWritten());
    EXPECT_TRUE(DatabaseOnServer("'MyDb'"));
}

// The kill log cannot be written: the first session is ended, nothing after
// it, quietly; the session left running makes the server refuse the drop.
TEST_F(DropDatabase, UnwritableKillLogStopsAfterTheFirstKill) {
    CreateDatabaseOnServer("[MyDb]");
    ClientSession first(server, "MyDb", "hostA");
    ClientSession second(server, "MyDb", "hostB");
    // Sessions are listed by id, so the one with the lower id is ended first, whichever of the two
    // was created first.
    ClientSession& earlier = first.spid() < second.spid() ? first : second;
    ClientSession& later = first.spid() < second.spid() ? second : first;
    std::filesystem::create_directory(folder.file("Talmerin.log"));  // a folder where the file should be
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    EXPECT_FALSE(DropExistingDatabase(false));

    // Only one KILL appears although two sessions are in the database. The failed log write stops
    // the killing without reaching DropExistingDatabase as an exception, so the drop is still
    // sent.
    ExpectStatementsFrom(
        mark, {"select * from sysdatabases where name = N'MyDb'", "sp_who", Kill(earlier), "DROP DATABASE [MyDb]"});
    EXPECT_TRUE(later.alive());
    ASSERT_EQ(boxes.Shown().size(), 1u) << "only the refused drop is reported";
    // rfind with position 0 can match only at the start, so this checks the beginning of the log;
    // the rest of the line is the server's own wording and is left open.
    EXPECT_EQ(OutputLog().rfind("Drop Database Error: [Microsoft][ODBC SQL Server Driver][SQL Server]", 0), 0u);
    EXPECT_FALSE(MarkerWritten());
    EXPECT_TRUE(DatabaseOnServer("'MyDb'"));
}

// A failing sp_who is neither shown nor logged, and the drop is tried all the same. It succeeds
// here because no session was opened in the database.
TEST_F(DropDatabase, FailingSessionListStillLeadsToTheDrop) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    CreateDatabaseOnServer("[MyDb]");
    server.setFaults({testsupport::Fault::Fail("sp_who", 2812, 16, "Could not find stored procedure 'sp_who'.")});
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    EXPECT_TRUE(DropExistingDatabase(false));

    ExpectStatementsFrom(mark, {"select * from sysdatabases where name = N'MyDb'", "sp_who", "DROP DATABASE [MyDb]"});
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(testsupport::FileExists(folder.file("Talmerin.log")));
    EXPECT_TRUE(MarkerWritten());
}

struct Answer {
    const char* what;
    // False means no answer is queued, so the fake replies by its own default. The answer field
    // then only selects the outcome the test expects, which is that of a No.
    bool scripted;
    platform::BoxAnswer answer;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const Answer& c, std::ostream* os) { *os << c.what; }

class DropQuestion : public DropDatabase, public testing::WithParamInterface<Answer> {};

// Runs the add path with an existing database once for each reply; a reply other than Yes must
// leave the database and its session as they were.
TEST_P(DropQuestion, OnlyYesEndsTheSessionsAndDrops) {
    const Answer& c = GetParam();
    CreateDatabaseOnServer("[MyDb]");
    ClientSession user(server, "MyDb", "hostA");
    if (c.scripted) boxes.AnswerNext(c.answer);
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    const bool cleared = DropExistingDatabase(true);

    // The question comes up exactly once, and on success no second box follows it.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, DropConfirmationText());
    EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Question);
    EXPECT_FALSE(MarkerWritten()) << "add leaves the marker to the script result";
    if (c.answer == platform::BoxAnswer::Yes) {
        EXPECT_TRUE(cleared);
        ExpectStatementsFrom(
            mark, {"select * from sysdatabases where name = N'MyDb'", "sp_who", Kill(user), "DROP DATABASE [MyDb]"});
        EXPECT_FALSE(user.alive());
        EXPECT_FALSE(DatabaseOnServer("'MyDb'"));
        EXPECT_FALSE(testsupport::FileExists(RunSettings.OutputFile));
    } else {
        // After a No the lookup is the only statement sent: sessions must not be ended before the
        // person has agreed.
        EXPECT_FALSE(cleared);
        ExpectStatementsFrom(mark, {"select * from sysdatabases where name = N'MyDb'"});
        EXPECT_EQ(OutputLog(), "Drop Database : Database still exists\r\n");
        EXPECT_TRUE(user.alive());
        EXPECT_TRUE(DatabaseOnServer("'MyDb'"));
    }
}

// Google Test builds the test names from the last argument, so each label has to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, DropQuestion,
                         testing::Values(Answer{"Yes", true, platform::BoxAnswer::Yes},
                                         Answer{"No", true, platform::BoxAnswer::No},
                                         Answer{"NoneGiven", false, platform::BoxAnswer::No}),
                         [](const testing::TestParamInfo<Answer>& p) { return std::string(p.param.what); });

// The escaped forms are written out by hand instead of being built with the functions under test,
// so a mistake in the escaping cannot hide in the expected text.
struct OddName {
    const char* what;
    std::string name;
    std::string bracketed;  // as the test writes it
    // Holds the literal without the N prefix, which the test puts in front when it compares the
    // lookup.
    std::string quoted;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const OddName& c, std::ostream* os) { *os << c.what; }

class OddlyNamedDatabase : public DropDatabase, public testing::WithParamInterface<OddName> {};

// The lookup, the matching of sessions and the drop must all agree on one name, although each of
// them uses it in a different form.
TEST_P(OddlyNamedDatabase, IsFoundAndDroppedUnderExactlyItsName) {
    const OddName& c = GetParam();
    // A second database that has to survive; the Injection case carries a statement that would
    // drop it.
    CreateDatabaseOnServer("[Decoy]");
    CreateDatabaseOnServer(c.bracketed);
    ClientSession user(server, c.name, "hostA");
    RunSettings.DatabaseName = c.name;
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    EXPECT_TRUE(DropExistingDatabase(false));

    ExpectStatementsFrom(mark, {"select * from sysdatabases where name = N" + c.quoted, "sp_who", Kill(user),
                                "DROP DATABASE " + c.bracketed});
    EXPECT_FALSE(DatabaseOnServer(c.quoted));
    // Fails if a name ends its brackets or quotes early and the remainder runs as a statement of
    // its own.
    EXPECT_TRUE(DatabaseOnServer("'Decoy'"));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(MarkerWritten());
}

// Each form doubles only its own closing character. For a]b the identifier is [a]]b] but the
// literal stays 'a]b'; for O'Brien it is the other way round. The Injection name contains both
// characters, so both rules apply to it.
INSTANTIATE_TEST_SUITE_P(Names, OddlyNamedDatabase,
                         testing::Values(OddName{"Quote", "O'Brien", "[O'Brien]", "'O''Brien'"},
                                         OddName{"Bracket", "a]b", "[a]]b]", "'a]b'"},
                                         OddName{"Blanks", "two words here", "[two words here]", "'two words here'"},
                                         OddName{"NonAscii", "Bücher Ærø", "[Bücher Ærø]", "'Bücher Ærø'"},
                                         OddName{"Injection", "x']; DROP DATABASE [Decoy]; --",
                                                 "[x']]; DROP DATABASE [Decoy]]; --]",
                                                 "'x'']; DROP DATABASE [Decoy]; --'"}),
                         [](const testing::TestParamInfo<OddName>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace modTalmerin
