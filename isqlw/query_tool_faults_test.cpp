// The query tool in this process, against the stand-in through the real
// driver, with a file system that fails where a test says: the faults of the
// output file and of the script that no real file shows on demand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/failure.h"
#include "isqlw/arguments.h"
#include "isqlw/query_tool.h"
#include "platform/file_system_fake.h"
#include "platform/services.h"
#include "tests/support/standin_harness.h"

namespace isqlw {
namespace {

constexpr const char* kUser = "installer";
constexpr const char* kPassword = "Zq7-hidden-Pw";

// A batch whose answer is larger than the output holds back before it
// writes (64 KB): each of its PRINTs gives 8,000 characters.
std::string LargeBatch(const std::string& name) {
    std::string batch;
    for (int i = 0; i < 10; ++i) batch += "PRINT '" + name + std::string(8000 - name.size(), '.') + "'\n";
    return batch + "GO\n";
}

class QueryToolFaultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::StandInOptions options;
        options.logins = {testsupport::Login{kUser, kPassword, true}};
        server_ = new testsupport::StandIn(options);
        server_->applyToCurrentProcess();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        TALMERIN_SKIP_UNLESS_STANDIN();  // the statement log
        platform::Current().files = &files_;
    }

    // Runs the tool on `script`; its exit status.
    int Run(const std::string& script) {
        testsupport::WriteFile(ScriptPath(), script);
        Arguments arguments{"master", kUser, kPassword, ScriptPath(), OutputPath()};
        return RunQueryTool(arguments, problems_);
    }

    std::string ScriptPath() const { return folder_.file("setup.sql"); }
    std::string OutputPath() const { return folder_.file("out.txt"); }

    // Whether the server received a batch holding `text`.
    static bool Received(const std::string& text) {
        const std::vector<std::string> received = server_->statements();
        return std::any_of(received.begin(), received.end(),
                           [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

    static inline testsupport::StandIn* server_ = nullptr;
    platform::ScopedServices services_;
    platform::FaultyFileSystem files_{platform::SystemFileSystem()};
    testsupport::TempFolder folder_{"isqlw-fault-test"};
    std::string problems_;
};

// The second write of the output fails, in the middle of the run: told, the
// exit status is not 0, no output file appears (none that looks complete),
// the temporary file goes, and no batch is sent after the one whose answer
// could not be written.
TEST_F(QueryToolFaultTest, AWriteOfTheOutputFailingInMidRunEndsTheRun) {
    files_.onAppend = [](const std::string&, std::size_t append) {
        if (append == 1) throw modTalmerin::Failure(61, "Disk full");
    };
    const int status = Run(LargeBatch("first") + LargeBatch("second") + "PRINT 'third'\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(problems_, "isqlw: cannot write the output file: Disk full\n");
    EXPECT_EQ(folder_.names(), std::vector<std::string>{"setup.sql"});
    EXPECT_TRUE(Received("PRINT 'second"));
    EXPECT_FALSE(Received("PRINT 'third'"));
}

// The script cannot be read past its first piece (64 KB): the batch read
// before runs, the failure is told in the output where it happened, and the
// exit status is not 0.
TEST_F(QueryToolFaultTest, AScriptThatCannotBeReadPastItsFirstBatchIsToldWithAFailure) {
    files_.onReadPiece = [this](const std::string& path, std::size_t read) {
        if (path == ScriptPath() && read == 1) throw modTalmerin::Failure(57, "Device I/O error");
    };
    const int status = Run("PRINT 'one'\nGO\n-- " + std::string(100000, 'x') + "\nPRINT 'two'\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(problems_, "");
    EXPECT_EQ(testsupport::ReadFile(OutputPath()),
              "1> 2> one\r\n"
              "Msg 57, Level 16, State 1, Server 127.0.0.1, Line 0\r\n"
              "The script cannot be run. Device I/O error\r\n"
              "1> ");
    EXPECT_TRUE(Received("PRINT 'one'"));
    EXPECT_FALSE(Received("PRINT 'two'"));
}

}  // namespace
}  // namespace isqlw
