// isqlw.exe takes its password off the command line that other processes
// are shown: read here from the child's process block, as a process list
// would, while the tool waits for its script.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/wide_text_win32.h"
#include "tests/windows/other_process.h"
#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

class IsqlwCommandLine : public WindowsRun {};

TEST_F(IsqlwCommandLine, ThePasswordIsGoneOnceTheArgumentsAreRead) {
    // The script is a pipe, so that the tool waits on its first read, its
    // arguments read, until the test has looked.
    const std::wstring pipeName = L"\\\\.\\pipe\\talmerin-isqlw-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096,
                                         4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string program = Backslashed(testsupport::QueryToolProgram());
    std::wstring line =
        platform::Wide("\"" + program + "\" -d master -U " + server.login() + " -P \"" + server.password() + "\" -i " +
                       platform::Utf8(pipeName) + " -o " + Path("out.txt"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_NE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child), 0);

    bool connected = false;
    while (!connected && WaitForSingleObject(child.hProcess, 10) == WAIT_TIMEOUT) {
        connected = ConnectNamedPipe(pipe, nullptr) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
    }
    ASSERT_TRUE(connected) << "the tool ended before it read its script";
    const std::string seen = platform::Utf8(CommandLineOf(child.hProcess));

    DWORD wait = PIPE_WAIT;
    SetNamedPipeHandleState(pipe, &wait, nullptr, nullptr);
    const std::string script = "select 1 as one\r\ngo\r\n";
    DWORD written = 0;
    WriteFile(pipe, script.data(), static_cast<DWORD>(script.size()), &written, nullptr);
    FlushFileBuffers(pipe);
    CloseHandle(pipe);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    EXPECT_NE(seen.find(program), std::string::npos) << seen;
    EXPECT_NE(seen.find("-U " + server.login()), std::string::npos) << seen;
    EXPECT_EQ(seen.find(server.password()), std::string::npos) << seen;
    EXPECT_EQ(status, 0U);
    EXPECT_NE(testsupport::ReadFile(folder.file("out.txt")).find("one"), std::string::npos);
}

// Read through the code page, "D\u0101t\u0101" would be "Data" and
// "r\u0113port.txt" "report.txt": the tool reads its wide command line.
TEST_F(IsqlwCommandLine, ValuesOutsideTheCodePageAreTakenAsGiven) {
    const std::string name = "D\xC4\x81t\xC4\x81";
    for (const std::string& database : {name, std::string("Data")}) {
        if (DatabaseExists(database)) Query("master", "DROP DATABASE [" + database + "]");
        ASSERT_TRUE(Query("master", "CREATE DATABASE [" + database + "]").ok);
    }
    testsupport::WriteFile(folder.file("s.sql"), "create table made (id int)\r\ngo\r\n");
    const std::string program = Backslashed(testsupport::QueryToolProgram());
    OtherProcess run(program,
                     platform::Wide("\"" + program + "\" /d " + name + " /U " + server.login() + " /P " +
                                    server.password() + " /i " + Path("s.sql") + " /o " + Path("r\xC4\x93port.txt")));
    ASSERT_TRUE(run.Ended(60000));
    DWORD status = 1;
    GetExitCodeProcess(run.handle(), &status);

    EXPECT_EQ(status, 0U);
    EXPECT_TRUE(Query(name, "select id from made").ok);
    EXPECT_FALSE(Query("Data", "select id from made").ok);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(platform::Wide(Path("r\xC4\x93port.txt")))));
    EXPECT_FALSE(testsupport::FileExists(folder.file("report.txt")));
    for (const std::string& database : {name, std::string("Data")}) Query("master", "DROP DATABASE [" + database + "]");
}

// Read as U+FFFD, the name would be that of another database.
TEST_F(IsqlwCommandLine, ALoneSurrogateIsRefusedBeforeAnythingIsDone) {
    testsupport::WriteFile(folder.file("s.sql"), "select 1\r\ngo\r\n");
    const std::string program = Backslashed(testsupport::QueryToolProgram());
    std::wstring line = platform::Wide("\"" + program + "\" /d x?y /U " + server.login() + " /P " + server.password() +
                                       " /i " + Path("s.sql") + " /o " + Path("out.txt"));
    line[line.find(L"x?y") + 1] = static_cast<wchar_t>(0xDC00);
    OtherProcess run(program, line);
    ASSERT_TRUE(run.Ended(60000));
    DWORD status = 0;
    GetExitCodeProcess(run.handle(), &status);

    EXPECT_EQ(status, 2U);
    EXPECT_FALSE(testsupport::FileExists(folder.file("out.txt")));
}

// The output would be moved onto the script it names in the device
// namespace: the tool refuses before it runs anything.
TEST_F(IsqlwCommandLine, AScriptSpelledInTheDeviceNamespaceIsNotItsOwnOutput) {
    const std::string script = "create table lost (id int)\r\ngo\r\n";
    testsupport::WriteFile(folder.file("s.sql"), script);
    const std::string program = Backslashed(testsupport::QueryToolProgram());
    OtherProcess run(program,
                     platform::Wide("\"" + program + "\" /d master /U " + server.login() + " /P " + server.password() +
                                    " /i \\\\.\\" + Path("s.sql") + " /o " + Path("s.sql")));
    ASSERT_TRUE(run.Ended(60000));
    DWORD status = 0;
    GetExitCodeProcess(run.handle(), &status);

    EXPECT_EQ(status, 2U);
    EXPECT_EQ(testsupport::ReadFile(folder.file("s.sql")), script);
}

}  // namespace
}  // namespace windowsrun
