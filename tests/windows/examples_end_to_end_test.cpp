// The Windows examples of the README and of Calling.txt (the notes on
// calling the programs that ship in the Windows ZIP), read from those files
// as they stand and run as if pasted into a command prompt: each line
// through cmd.exe, with the programs' folder on PATH, against the stand-in
// beside the tests. A wrong example fails here.
//
// Only what an example leaves to its user is the test's own: the login and
// the password (the examples' "/U sa /W zq", the query tool's "/U sa /P zq",
// become the server's), the folders that the example names and its text
// says must exist (made where they are missing, on the drive that the
// programs see, or for /P on the drive that the server sees), and the
// install script.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wide_text_win32.h"
#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

namespace fs = std::filesystem;

// What the examples' install script makes, and what the query tool's
// example then reads back from it.
const char* const kInstallScript =
    "CREATE TABLE Customers (Id int, Name varchar(40))\r\nGO\r\nINSERT INTO Customers VALUES (1, 'Example')\r\nGO\r\n";
const char* const kReadBackQuery = "SELECT Name FROM Customers";

std::string SourceFile(const std::string& name) {
    const std::string text = testsupport::ReadFile(std::string(TALMERIN_SOURCE_DIR) + "/" + name);
    EXPECT_FALSE(text.empty()) << name << " cannot be read";
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The README's Windows command lines: those of its unlabelled code blocks
// (the Linux ones are in "sh" blocks), the synopsis with its brackets aside.
std::vector<std::string> ReadmeExamples(const std::string& readme) {
    std::vector<std::string> examples;
    bool inside = false;
    bool plain = false;
    for (const std::string& line : Lines(readme)) {
        if (line.rfind("```", 0) == 0) {
            plain = !inside && line == "```";
            inside = !inside;
        } else if (inside && plain && line.rfind("talmerin ", 0) == 0 && line.find('[') == std::string::npos) {
            examples.push_back(line);
        }
    }
    return examples;
}

// Calling.txt's command lines: its indented lines that start one of the
// two programs.
std::vector<std::string> CallingExamples(const std::string& text) {
    std::vector<std::string> examples;
    for (const std::string& line : Lines(text)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == 0 || start == std::string::npos) continue;
        const std::string command = line.substr(start);
        if (command.rfind("talmerin.exe /", 0) == 0 || command.rfind("isqlw.exe /", 0) == 0) {
            examples.push_back(command);
        }
    }
    return examples;
}

// The value of a switch as the programs read it: from the switch to the
// next "/", blanks around it dropped; empty when the line lacks the switch.
std::string Value(const std::string& line, const std::string& theSwitch) {
    std::size_t at = line.find(" " + theSwitch + " ");
    if (at == std::string::npos) return "";
    at += theSwitch.size() + 2;
    std::string value = line.substr(at, line.find('/', at) - at);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

// The folder part of a Windows path as written ("" when it has none).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// What the test makes for the examples, taken away at its end: the folders
// that were missing, with all that the runs left in them, and the files it
// wrote.
class Made {
public:
    Made() = default;
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    ~Made() {
        std::error_code ignored;
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove_all(*it, ignored);
    }

    void Folder(const fs::path& folder) {
        fs::path missing;  // the outermost folder that is not there yet
        for (fs::path at = folder; !at.empty() && !fs::exists(at); at = at.parent_path()) {
            missing = at;
            if (at == at.parent_path()) break;
        }
        if (missing.empty()) return;
        fs::create_directories(folder);
        made_.push_back(missing);
    }
    // A file of the test's own; one that was there already is no one's to
    // overwrite.
    void File(const fs::path& file, const std::string& content) {
        if (files_.count(file) == 0) {
            ASSERT_FALSE(fs::exists(file)) << file.string() << " is there already (a wine prefix of the tests' own?)";
            files_.insert(file);
            made_.push_back(file);
        }
        testsupport::WriteFile(file.string(), content);
    }
    // A file that a run is to write: one left from before would pass for it.
    void Output(const fs::path& file) {
        ASSERT_FALSE(fs::exists(file)) << file.string() << " is there already (a wine prefix of the tests' own?)";
        made_.push_back(file);
    }

private:
    std::vector<fs::path> made_;
    std::set<fs::path> files_;
};

class ExamplesRun : public WindowsRun {
protected:
    void SetUp() override {
        WindowsRun::SetUp();
        if (!IsSkipped()) InstallQueryTool();
        std::filesystem::create_directories(current);
    }

    // Runs every example of a file in the order a reader meets them, as
    // pasted one after the other.
    void RunExamples(const std::string& text, const std::vector<std::string>& examples) {
        const std::string prose = Prose(text, examples);
        for (const std::string& line : examples) RunExample(line, prose);
    }

    static std::string Kind(const std::string& line) {
        return line.rfind("isqlw", 0) == 0 ? "query tool" : Value(line, "/C");
    }

    void RunExample(const std::string& line, const std::string& prose) {
        SCOPED_TRACE(line);
        if (Kind(line) == "a") {
            Add(line, prose);
        } else if (Kind(line) == "r") {
            Remove(line);
        } else if (Kind(line) == "query tool") {
            QueryTool(line, prose);
        } else {
            ADD_FAILURE() << "an example that is neither an add, nor a remove, nor the query tool";
        }
    }

    void Add(const std::string& line, const std::string& prose) {
        const std::string name = Value(line, "/N");
        if (DatabaseExists(name)) Query("master", "DROP DATABASE [" + name + "]");
        const std::string script = Value(line, "/I");
        const std::string log = Value(line, "/O");
        // What the user is told to make first: its folders, and the script.
        for (const std::string& needed : {Value(line, "/T"), Value(line, "/P"), FolderOf(script), FolderOf(log)}) {
            if (!needed.empty()) {
                EXPECT_NE(prose.find(needed), std::string::npos) << "nothing says to make " << needed;
            }
        }
        EXPECT_NE(prose.find(script), std::string::npos) << "nothing says where the install script lies";
        made.Folder(Local(Value(line, "/T")));
        made.Folder(Local(FolderOf(script)));
        made.Folder(Local(FolderOf(log)));
        if (!server.dataRoot().empty()) made.Folder(server.serverPath(Value(line, "/P")));
        made.File(Local(script), kInstallScript);
        made.Output(Local(log));
        if (HasFatalFailure()) return;
        added.push_back(name);

        Paste(WithServerLogin(line, "/W"));

        EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n") << "the add did not complete";
        EXPECT_EQ(testsupport::ReadFile(Local(log).string()), "\r\n");
        EXPECT_EQ(Query(name, "SELECT Name FROM Customers").rows, (std::vector<std::vector<std::string>>{{"Example"}}));
        if (!server.dataRoot().empty()) {
            const std::string files = Value(line, "/P") + "\\" + name;
            EXPECT_TRUE(testsupport::FileExists(server.serverPath(files + "dat.mdf")));
            EXPECT_TRUE(testsupport::FileExists(server.serverPath(files + "log.ldf")));
        }
    }

    void Remove(const std::string& line) {
        Paste(WithServerLogin(line, "/W"));

        EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n") << "the remove did not complete";
        for (const std::string& name : added) EXPECT_FALSE(DatabaseExists(name)) << name << " is still there";
    }

    // Its script is the user's to write, as the words say: here the query
    // they give, which reads back what the add's script made.
    void QueryTool(const std::string& line, const std::string& prose) {
        const fs::path output = Local(Value(line, "/o"));
        EXPECT_NE(prose.find(kReadBackQuery), std::string::npos) << "nothing says what the query tool's script holds";
        made.Folder(output.parent_path());
        made.File(Local(Value(line, "/i")), std::string(kReadBackQuery) + "\r\nGO\r\n");
        if (HasFatalFailure()) return;

        const testsupport::ProcessResult result = Paste(WithServerLogin(line, "/P"));

        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_NE(testsupport::ReadFile(output.string()).find("Example"), std::string::npos)
            << testsupport::ReadFile(output.string()) << result.out << result.err;
    }

    // The line as typed at a command prompt in the current folder, the
    // programs' folder on PATH. A box that comes up fails the test.
    testsupport::ProcessResult Paste(const std::string& line) {
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        testsupport::ProcessRun run;
        run.argv = {platform::Utf8(system) + "\\cmd.exe"};
        run.rawArguments = "/c " + line;
        run.workingFolder = current;
        const char* path = std::getenv("PATH");
        run.environment["PATH"] = Path("bin") + (path == nullptr ? "" : ";" + std::string(path));
        run.timeoutSeconds = 600;
        auto started = std::async(std::launch::async, testsupport::RunProcess, run);
        return FinishWithoutBoxes(started);
    }

    // The examples' login is the user's to choose: the server's goes in its
    // place.
    std::string WithServerLogin(std::string line, const std::string& passwordSwitch) const {
        const std::string given = " /U sa " + passwordSwitch + " zq";
        const std::size_t at = line.find(given);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the example has no \"" << given << "\" to give the server's login in";
            return line;
        }
        return line.replace(at, given.size(), " /U " + server.login() + " " + passwordSwitch + " " + server.password());
    }

    // A path of an example on the programs' drive; a relative one is in the
    // current folder.
    fs::path Local(const std::string& path) const {
        const fs::path given(path);
        return given.has_root_name() ? given : fs::path(current) / given;
    }

    // A file's text without its examples: where it tells what they need.
    static std::string Prose(std::string text, const std::vector<std::string>& examples) {
        for (const std::string& line : examples) {
            for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line)) {
                text.erase(at, line.size());
            }
        }
        return text;
    }

    const std::string current = Path("current");  // the command prompt's folder
    Made made;
    std::vector<std::string> added;  // the databases of the adds, for the removes to drop
};

TEST_F(ExamplesRun, TheReadmesWindowsExamplesWorkAsPasted) {
    const std::string readme = SourceFile("README.md");
    const std::vector<std::string> examples = ReadmeExamples(readme);
    ASSERT_EQ(examples.size(), 2U) << "the README's Windows examples: an add and a remove";

    RunExamples(readme, examples);
}

TEST_F(ExamplesRun, CallingTxtsExamplesWorkAsPasted) {
    const std::string calling = SourceFile("packaging/windows/Calling.txt");
    const std::vector<std::string> examples = CallingExamples(calling);
    ASSERT_EQ(examples.size(), 3U) << "Calling.txt's examples: an add, a remove and the query tool alone";

    RunExamples(calling, examples);
}

}  // namespace
}  // namespace windowsrun
