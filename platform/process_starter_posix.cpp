// Starting a program by name on POSIX, in the manner of the Windows shell: the
// program is looked up in this program's own folder first, then along PATH;
// it gets the parameter text split by the Windows rules, starts detached in a
// session of its own with its standard streams on /dev/null, and is never
// waited for.

#include "platform/process_starter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/paths.h"
#include "platform/program_posix.h"
#include "platform/program_search.h"
#include "platform/text_encoding.h"
#include "platform/windows_command_line.h"

namespace platform {

namespace {

// The shell's answers (ShellExecute's documented return values).
constexpr std::int32_t kStarted = 42;
constexpr std::int32_t kFileNotFound = 2;
constexpr std::int32_t kPathNotFound = 3;
constexpr std::int32_t kAccessDenied = 5;
constexpr std::int32_t kOutOfMemory = 8;
constexpr std::int32_t kBadFormat = 11;
constexpr std::int32_t kSharingViolation = 26;
constexpr std::int32_t kNoAssociation = 31;

// A run-time error number for a start that could not even be attempted.
constexpr std::int32_t kStartFailureNumber = 5;

std::int32_t ShellResultFor(int error) {
    switch (error) {
        case ENOENT: return kFileNotFound;
        case ENOTDIR: return kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR: return kAccessDenied;
        case ENOMEM:
        case E2BIG:
        case EAGAIN:
        case EMFILE:
        case ENFILE: return kOutOfMemory;
        case ENOEXEC:
        case ELIBBAD: return kBadFormat;
        case ETXTBSY: return kSharingViolation;
        default: return kFileNotFound;
    }
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string ProgramFolder() {
    const std::string program = NativeProgramFile();
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return program.substr(0, slash);
}

std::string SearchPath() {
    if (const char* value = std::getenv("PATH")) return value;
    std::string path(confstr(_CS_PATH, nullptr, 0), '\0');
    if (path.empty()) return path;
    confstr(_CS_PATH, path.data(), path.size());
    path.pop_back();  // the terminating null confstr counts in
    return path;
}

void CloseOnExec(int fd) {
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Everything below runs between fork and exec, where only async-signal-safe
// calls are allowed; a failure is sent to the starting process as its errno.
[[noreturn]] void ReportAndExit(int pipe, int error) {
    while (write(pipe, &error, sizeof error) < 0 && errno == EINTR) {}
    _exit(127);
}

[[noreturn]] void RunDetached(int reportPipe, const char* program, char* const* argv, long maxDescriptor) {
    if (setsid() < 0) ReportAndExit(reportPipe, errno);
    const pid_t grandchild = fork();
    if (grandchild < 0) ReportAndExit(reportPipe, errno);
    if (grandchild > 0) _exit(0);  // the started program is handed to init at once

    const int devNull = open("/dev/null", O_RDWR);
    if (devNull < 0) ReportAndExit(reportPipe, errno);
    for (int stream = 0; stream < 3; ++stream) {
        if (dup2(devNull, stream) < 0) ReportAndExit(reportPipe, errno);
    }
    // No descriptor of this process (the database connection, for one) goes on
    // to the started program; the report pipe closes itself at the exec.
#ifdef CLOSE_RANGE_CLOEXEC
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
#endif
    {
        for (long fd = 3; fd <= maxDescriptor; ++fd) CloseOnExec(static_cast<int>(fd));
    }

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &byDefault, nullptr);
    sigaction(SIGCHLD, &byDefault, nullptr);

    execv(program, argv);
    ReportAndExit(reportPipe, errno);
}

std::int32_t StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const long openMax = sysconf(_SC_OPEN_MAX);
    const long maxDescriptor = openMax > 0 ? std::min(openMax, 1L << 20) - 1 : 1023;

    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) {
        throw modTalmerin::Failure(kStartFailureNumber,
                                   std::string("Cannot start ") + program + ": " + std::strerror(errno));
    }
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(reportPipe[0]);
        close(reportPipe[1]);
        throw modTalmerin::Failure(kStartFailureNumber,
                                   std::string("Cannot start ") + program + ": " + std::strerror(error));
    }
    if (child == 0) {
        close(reportPipe[0]);
        RunDetached(reportPipe[1], program.c_str(), argv.data(), maxDescriptor);
    }

    close(reportPipe[1]);
    int childError = 0;
    ssize_t got;
    do {
        got = read(reportPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(reportPipe[0]);
    // The intermediate child ends right after its fork; reap it so that no
    // zombie is left (ECHILD when this process ignores SIGCHLD).
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    if (got == static_cast<ssize_t>(sizeof childError)) return ShellResultFor(childError);
    if (got != 0) {
        throw modTalmerin::Failure(kStartFailureNumber,
                                   std::string("Cannot start ") + program + ": no report from the new process");
    }
    return kStarted;
}

class PosixProcessStarter : public ProcessStarter {
public:
    std::int32_t Start(const std::string& verb, const std::string& file, const std::string& parameters,
                       std::int32_t /*showCommand: no windows here*/) override {
        // Printing a document takes an application that knows its type;
        // POSIX has no general one.
        if (!EqualsIgnoringCase(verb, "Open")) return kNoAssociation;
        const ProgramSearch found = FindProgram(file, ProgramFolder(), SearchPath());
        if (found.error != 0) return ShellResultFor(found.error);
        std::vector<std::string> arguments{found.path};
        for (std::string& argument : SplitWindowsCommandLine(parameters)) {
            arguments.push_back(ToCodePage(argument));
        }
        return StartDetached(found.path, arguments);
    }
};

}  // namespace

ProcessStarter& SystemProcessStarter() {
    static PosixProcessStarter starter;
    return starter;
}

}  // namespace platform
