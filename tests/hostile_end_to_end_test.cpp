// The built talmerin against the stand-in, as a hostile caller or a hostile
// machine would try it: values that would change the connection, names that
// are no text, a program folder whose name is no text, record files that are
// FIFOs, a host name that would forge kill-log lines, and the process list
// while the tool runs. Each run in a private root (tests/talmerin_run.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/standin_harness.h"
#include "tests/talmerin_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ClientSession;
using testsupport::Host;
using testsupport::ReadFile;
using testsupport::Windows;

constexpr const char* kPassword = "Hidden-Pw-77";

testsupport::StandInOptions Logins() {
    testsupport::StandInOptions options;
    // The second login is the one a password read as two attributes reaches.
    options.logins = {testsupport::Login{"sa", kPassword, true}, testsupport::Login{"evil}", "x}", true}};
    return options;
}

class HostileRun : public testsupport::TalmerinRun {
protected:
    HostileRun() : TalmerinRun(Logins()) {
        // The driver reads the test's own names (CREATE DATABASE [Café]) by
        // the locale's charset.
        EXPECT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }

    std::vector<std::string> Remove(const std::string& name, const std::string& password = kPassword,
                                    const std::string& outputLog = "") const {
        return {"/C", "r",
                "/T", Windows(folder.path()),
                "/O", outputLog.empty() ? Windows(OutputLogPath()) : outputLog,
                "/N", name,
                "/U", "sa",
                "/W", password};
    }

    std::vector<std::string> Add(const std::string& name, const std::string& password) const {
        return {"/C", "a",
                "/T", Windows(folder.path()),
                "/I", Windows(folder.file("setup.sql")),
                "/O", Windows(OutputLogPath()),
                "/N", name,
                "/P", "C:\\Data",
                "/D", "10",
                "/L", "5",
                "/U", "sa",
                "/W", password};
    }

    bool IsFifo(const std::string& path) const {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    }
};

TEST_F(HostileRun, APasswordThatWouldAddAnAttributeIsRefusedBeforeConnecting) {
    CreateDatabase("[MyDb]");
    ClientSession user(server, "MyDb", "hostA");
    testsupport::WriteFile(MarkerPath(), "1\r\n");
    const std::string password = "x};uid=evil";

    const testsupport::ProcessResult result = Run(Remove("MyDb", password));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string log = ReadFile(OutputLogPath());
    EXPECT_EQ(log.rfind("Open Connection Error: The password cannot be passed to the driver", 0), 0u) << log;
    EXPECT_NE(result.err.find("Talmerin - Error\nThe password cannot be passed to the driver"), std::string::npos)
        << result.err;
    for (const std::string& text : {log, result.err, result.out}) EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_TRUE(user.alive());
    EXPECT_TRUE(DatabaseExists("'MyDb'"));
}

// A marker of an earlier run that cannot be deleted (a folder in its
// place, which no mode bit lets root delete as a file) would make the run
// read as completed: the run stops before the server is contacted.
TEST_F(HostileRun, AMarkerThatCannotBeDeletedStopsTheRunBeforeTheServer) {
    CreateDatabase("[MyDb]");
    fs::create_directory(MarkerPath());

    const testsupport::ProcessResult result = Run(Remove("MyDb"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("Talmerin - Error\nThe completion marker of an earlier run cannot be deleted"),
              std::string::npos)
        << result.err;
    const std::string log = ReadFile(OutputLogPath());
    EXPECT_EQ(log.rfind("Completion Marker Error: Cannot delete '", 0), 0U) << log;
    EXPECT_NE(log.find("talmerin.scs"), std::string::npos) << log;
    EXPECT_TRUE(DatabaseExists("'MyDb'"));
    EXPECT_TRUE(fs::is_directory(MarkerPath()));
}

// The output log may not be the marker, nor the kill log, by any name: a
// link at the end of a path of 4,096 bytes or more, which the system cannot
// resolve at once, included.
TEST_F(HostileRun, AnOutputLogThatIsTheMarkerOrTheKillLogIsRefused) {
    CreateDatabase("[MyDb]");
    testsupport::WriteFile(Root() + "/Talmerin.log", "Kill Process>kept\r\n");
    fs::create_symlink(MarkerPath(), folder.file("to-marker.log"));
    fs::create_symlink("/Talmerin.log", folder.file("to-kill.log"));  // as the run's root shows it
    std::string far = Windows(folder.path());
    while (far.size() < 4200) far += "\\.";
    for (const std::string& output :
         {Windows(MarkerPath()), std::string("c:\\Talmerin.log"), Windows(folder.path() + "/bin/../bin/talmerin.scs"),
          far + "\\to-marker.log", far + "\\to-kill.log"}) {
        const testsupport::ProcessResult result = Run(Remove("MyDb", kPassword, output));

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.err.find("Talmerin - Error\nThe output file (/O) names the completion marker or the kill log"),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(testsupport::FileExists(MarkerPath())) << output;
        EXPECT_EQ(KillLog(), "Kill Process>kept\r\n");
        EXPECT_TRUE(DatabaseExists("'MyDb'"));
    }
}

// An output log that cannot be compared with the records (a loop of links
// leads nowhere) is refused as well: a check that cannot be made never
// passes.
TEST_F(HostileRun, AnOutputLogThatCannotBeComparedWithTheRecordsIsRefused) {
    CreateDatabase("[MyDb]");
    fs::create_symlink(folder.file("loop.log"), folder.file("loop.log"));

    const testsupport::ProcessResult result = Run(Remove("MyDb", kPassword, Windows(folder.file("loop.log"))));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("Talmerin - Error\nThe output file (/O) cannot be compared with the completion marker "
                              "and the kill log of this program: Cannot compare"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_TRUE(DatabaseExists("'MyDb'"));
}

// A read-only output log, here another user's in a folder everyone may
// write, is neither replaced nor emptied, by a path of 4,096 bytes or more as
// by a short one: its mode is read on the file the walk opens.
TEST_F(HostileRun, AReadOnlyOutputLogIsKeptByAnyPath) {
    constexpr uid_t kOtherUser = 12345;
    const std::string shared = folder.file("shared");
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string log = shared + "/setup.log";
    testsupport::WriteFile(log, "kept");
    ASSERT_EQ(chmod(log.c_str(), 0444), 0);
    ASSERT_EQ(chown(log.c_str(), kOtherUser, kOtherUser), 0);
    std::string far = Windows(shared);
    while (far.size() < 4200) far += "\\.";
    for (const std::string& output : {Windows(log), far + "\\setup.log"}) {
        const testsupport::ProcessResult result = Run(Remove("MyDb", "wrong", output));

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.err.find("Login failed"), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(log), "kept") << output.size();
    }
}

// One ended session, one line: its line breaks are shown, not obeyed.
TEST_F(HostileRun, AHostNameWithALineBreakGivesOneKillLogLine) {
    CreateDatabase("[MyDb]");
    const std::string host = "evil\r\nKill Process>DBName:Payroll Host:forged User:admin";
    ClientSession forger(server, "MyDb", host);

    const testsupport::ProcessResult result = Run(Remove("MyDb"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::string shown = Host(host);
    shown.replace(shown.find("\r\n"), 2, "^M^J");
    EXPECT_EQ(KillLog(), "Kill Process>DBName:MyDb Host:" + shown + " User:sa\r\n");
    EXPECT_FALSE(forger.alive());
    EXPECT_EQ(ReadFile(MarkerPath()), "1\r\n");
}

// A Latin-1 byte under a UTF-8 locale: read as "?", the name would drop
// another database.
TEST_F(HostileRun, ANameThatIsNoTextIsRefusedAndNothingIsDropped) {
    CreateDatabase("[Caf?]");
    CreateDatabase("[Caf\xC3\xA9]");
    testsupport::WriteFile(MarkerPath(), "1\r\n");
    const std::size_t received = server.statements().size();
    environment = {{"LC_ALL", "C.UTF-8"}};

    const testsupport::ProcessResult result = Run(Remove("Caf\xE9"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err,
              "\nTalmerin - Warning\nThe command line holds characters that this system cannot read. Nothing has "
              "been done.\n[OK] Press Enter to go on. \n");
    EXPECT_EQ(server.statements().size(), received) << "the server was reached";
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_FALSE(testsupport::FileExists(OutputLogPath()));
    EXPECT_TRUE(DatabaseExists("'Caf?'"));
    EXPECT_TRUE(DatabaseExists("N'Caf\xC3\xA9'"));
}

// A service started with no locale: its UTF-8 names are read as such.
TEST_F(HostileRun, UnderTheCLocaleAUtf8NameIsReadAsUtf8) {
    CreateDatabase(
        "[Caf?"
        "?]");
    CreateDatabase("[Caf\xC3\xA9]");
    environment = {{"LC_ALL", "C"}, {"LANG", "C"}};

    const testsupport::ProcessResult result = Run(Remove("Caf\xC3\xA9"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(MarkerPath()), "1\r\n");
    EXPECT_FALSE(DatabaseExists("N'Caf\xC3\xA9'"));
    EXPECT_TRUE(
        DatabaseExists("'Caf?"
                       "?'"));
}

// The marker beside a program whose folder name is no text (a backslash and
// a byte that is no UTF-8), holds a dot, or makes a path longer than the
// first guess of its length: a stale one is cleared, a failed run leaves
// none, and nothing else appears in the folders above the program.
struct ProgramFolder {
    const char* name;
    std::string folder;  // below the test's folder
};

// Names the case in test output, instead of its bytes.
void PrintTo(const ProgramFolder& c, std::ostream* os) { *os << c.name; }

std::string ProgramFolderName(const ::testing::TestParamInfo<ProgramFolder>& info) { return info.param.name; }

class MarkerBesideProgram : public HostileRun, public ::testing::WithParamInterface<ProgramFolder> {};

TEST_P(MarkerBesideProgram, IsTheOneCleared) {
    const std::string odd = folder.file(GetParam().folder);
    fs::create_directories(odd);
    fs::copy_file(Program(), odd + "/talmerin");
    const std::string marker = odd + "/talmerin.scs";
    ASSERT_GT(marker.size(), GetParam().folder.size());

    ASSERT_EQ(Run(Remove("NoSuchDb"), "", odd + "/talmerin").exitStatus, 0);
    EXPECT_EQ(ReadFile(marker), "1\r\n");
    std::vector<std::string> made;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder.file("opt"))) {
        if (!e.is_directory()) made.push_back(e.path().string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{odd + "/talmerin", marker}));

    const testsupport::ProcessResult failed = Run(Remove("NoSuchDb", "wrong"), "", odd + "/talmerin");

    ASSERT_EQ(failed.exitStatus, 0) << failed.err;
    EXPECT_EQ(ReadFile(OutputLogPath()).rfind("Open Connection Error: ", 0), 0u);
    EXPECT_FALSE(testsupport::FileExists(marker)) << "a failed run leaves the earlier marker";
}

INSTANTIATE_TEST_SUITE_P(Folders, MarkerBesideProgram,
                         ::testing::Values(ProgramFolder{"NoText", "opt/a\\b\xE9"},
                                           ProgramFolder{"DotInTheName", "opt/setup.d"},
                                           ProgramFolder{"LongerThan256Bytes", "opt/" + std::string(120, 'x') + "/" +
                                                                                   std::string(120, 'y') + "/v2.1"}),
                         ProgramFolderName);

// A FIFO nobody reads, where the output log should be: the write fails at
// once and is reported as any file failure; the run ends.
TEST_F(HostileRun, AnOutputLogThatIsAFifoFailsAtOnceAsAFileError) {
    CreateDatabase("[MyDb]");
    server.setFaults({testsupport::Fault::Fail("drop database", 3702, 16, "Cannot drop the database.")});
    const std::string fifo = folder.file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const testsupport::ProcessResult result = Run(Remove("MyDb", kPassword, Windows(fifo)));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("Cannot drop the database."), std::string::npos) << result.err;
    // The statement's report cannot be written: the session's report shows why.
    EXPECT_NE(result.err.find("Talmerin - Error\nCannot write '" + Windows(fifo) + "' (" + fifo +
                              "): No such device or address"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

// The same for the kill log, whose failures are quiet: the session is ended
// before its line is due, the drop goes ahead, and the run completes.
TEST_F(HostileRun, AKillLogThatIsAFifoFailsAtOnce) {
    CreateDatabase("[MyDb]");
    ClientSession user(server, "MyDb", "hostA");
    ASSERT_EQ(mkfifo((Root() + "/Talmerin.log").c_str(), 0600), 0);

    const testsupport::ProcessResult result = Run(Remove("MyDb"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(IsFifo(Root() + "/Talmerin.log"));
    EXPECT_FALSE(user.alive());
    EXPECT_FALSE(DatabaseExists("'MyDb'"));
    EXPECT_EQ(ReadFile(MarkerPath()), "1\r\n");
}

// Another user's links where the output log and the kill log should be, in
// folders everyone may write (the machine's fs.protected_symlinks is off
// here): neither is followed; the files they point at stay as they were, and
// the session's report says why the output log could not be written.
TEST_F(HostileRun, AnotherUsersLinksInFoldersEveryoneMayWriteAreNotFollowed) {
    constexpr uid_t kOtherUser = 12345;
    CreateDatabase("[MyDb]");
    ClientSession user(server, "MyDb", "hostA");
    server.setFaults({testsupport::Fault::Fail("drop database", 3702, 16, "Cannot drop the database.")});
    const std::string shared = folder.file("shared");
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(Root().c_str(), 01777), 0);
    testsupport::WriteFile(folder.file("victim"), "kept");
    testsupport::WriteFile(folder.file("victim-kill"), "kept");
    for (const auto& [link, target] : {std::pair{shared + "/out.log", folder.file("victim")},
                                       std::pair{Root() + "/Talmerin.log", folder.file("victim-kill")}}) {
        fs::create_symlink(target, link);
        ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherUser), 0);
    }

    const testsupport::ProcessResult result = Run(Remove("MyDb", kPassword, Windows(shared + "/out.log")));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(folder.file("victim")), "kept");
    EXPECT_EQ(ReadFile(folder.file("victim-kill")), "kept");
    EXPECT_NE(result.err.find("made by another user in a folder everyone may write"), std::string::npos) << result.err;
    EXPECT_FALSE(user.alive());
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

TEST_F(HostileRun, AnOutputLogOnDevNullIsWritten) {
    const testsupport::ProcessResult result = Run(Remove("MyDb", "wrong", "\\dev\\null"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The login's box and nothing after it: its log line went to /dev/null.
    const std::string box = "Talmerin - Error\nLogin failed for user or General network error.";
    ASSERT_NE(result.err.find(box), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Talmerin - ", result.err.find(box) + box.size()), std::string::npos) << result.err;
}

// A command line for the process-list test: its arguments with each stretch
// that must leave the process list written between "<" and ">".
struct ProcessListCase {
    const char* name;
    std::vector<std::string> marked;
    const char* locale;
};

void PrintTo(const ProcessListCase& c, std::ostream* os) { *os << c.name; }

// The arguments as given, and what /proc/PID/cmdline holds once the marked
// stretches are overwritten (a stretch may run over several arguments).
std::string Unmarked(const std::string& marked) {
    std::string plain;
    for (char c : marked) {
        if (c != '<' && c != '>') plain += c;
    }
    return plain;
}

std::string Overwritten(const std::string& marked) {
    std::string shown;
    bool inside = false;
    for (char c : marked) {
        if (c == '<' || c == '>') {
            inside = c == '<';
            continue;
        }
        shown += inside ? '\0' : c;
    }
    return shown;
}

class ProcessListRun : public HostileRun, public ::testing::WithParamInterface<ProcessListCase> {};

// The tool waits at the drop question while the process list is read. Every
// /W value goes, however many and of whatever characters; nothing else of
// the command line does.
TEST_P(ProcessListRun, EveryPasswordLeavesTheProcessListOnceRead) {
    CreateDatabase("[MyDb]");
    const std::string script =
        "set -e\n"
        "mkfifo \"$T/answer\"\n"
        "\"$@\" <\"$T/answer\" 2>\"$T/boxes\" &\n"
        "pid=$!\n"
        "exec 3>\"$T/answer\"\n"
        "until grep -q 'Yes or No' \"$T/boxes\" || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done\n"
        "cat /proc/$pid/cmdline >\"$T/cmdline\"\n"
        "exec 3>&-\n"
        "wait $pid\n";
    testsupport::ProcessRun run;
    run.argv = {"/bin/sh", "-c", script, "sh", Program()};
    std::string marked = Program() + '\0';
    for (std::string argument : GetParam().marked) {
        // The run's own folders in place of $T and $O.
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"$T", Windows(folder.path())}, {"$O", Windows(OutputLogPath())}}) {
            for (std::size_t at = argument.find(name); at != std::string::npos; at = argument.find(name, at)) {
                argument.replace(at, name.size(), value);
            }
        }
        run.argv.push_back(Unmarked(argument));
        marked += argument + '\0';
    }
    run.environment = server.clientEnvironment();
    run.environment["T"] = folder.path();
    if (GetParam().locale != nullptr) run.environment["LC_ALL"] = GetParam().locale;
    run.timeoutSeconds = 120;
    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_NE(ReadFile(folder.file("boxes")).find("already exists"), std::string::npos)
        << ReadFile(folder.file("boxes"));
    EXPECT_EQ(ReadFile(folder.file("cmdline")), Overwritten(marked));
    EXPECT_EQ(ReadFile(OutputLogPath()), "Drop Database : Database still exists\r\n");
}

// An add whose last /W is the login's password, `more` before its /U.
std::vector<std::string> MarkedAdd(const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {"/C", "a",  "/T", "$T",   "/I", "$T\\setup.sql",
                                          "/O", "$O", "/N", "MyDb", "/P", "C:\\Data",
                                          "/D", "10", "/L", "5"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.insert(arguments.end(), {"/U", "sa", "/W", std::string("<") + kPassword + ">"});
    return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProcessListRun,
    ::testing::Values(
        ProcessListCase{"OneValue", MarkedAdd({}), nullptr},
        ProcessListCase{"TwoValues", MarkedAdd({"/W", "<first>"}), nullptr},
        ProcessListCase{"ThreeValues", MarkedAdd({"/W", "<first>", "/W", "<zweites>"}), nullptr},
        ProcessListCase{"MultiByteCharacters",
                        MarkedAdd({"/W", "<p\xC3\xA4ssw\xC3\xB6rd>", "/W", "<\xE6\x97\xA5\xF0\x9F\x94\x91>"}),
                        "C.UTF-8"},
        ProcessListCase{"Latin1Bytes", MarkedAdd({"/W", "<p\xE4ssw\xF6rd>", "/W", "<\xE9t\xE9>"}), "en_US.ISO-8859-1"},
        // "/W spread over args": one value over three arguments, the blanks
        // between them not in the memory.
        ProcessListCase{"OneValueOverSeveralArguments", MarkedAdd({"/W", "<spread", "over", "args>"}), nullptr},
        ProcessListCase{"AllInOneArgument",
                        {"/C a /T $T /I $T\\setup.sql /O $O /N MyDb /P C:\\Data /D 10 /L 5 /W <first> /U sa /W <" +
                         std::string(kPassword) + "> /U sa"},
                        nullptr}));

}  // namespace
