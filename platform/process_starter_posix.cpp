// Starting a program by name on POSIX, in the manner of the Windows shell: the
// program is looked up in this program's own folder first, then along PATH;
// it gets the parameter text split by the Windows rules, starts detached in a
// session of its own with its standard streams on /dev/null, and is handed to
// init at once, so that it is never a zombie of this process. Its end can
// still be waited for through a process descriptor (pidfd), taken while the
// program cannot yet have been reaped by anyone.

#include "platform/process_starter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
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

// The intermediate process tells the starting one the started program's
// process id and stays until the starting one has taken a descriptor for it
// (or gone): until then the program is its child, and no one can reap it and
// free its id.
[[noreturn]] void HandOverAndExit(int handshake, pid_t program) {
    while (write(handshake, &program, sizeof program) < 0 && errno == EINTR) {}
    char ignored;
    while (read(handshake, &ignored, 1) < 0 && errno == EINTR) {}
    _exit(0);
}

[[noreturn]] void RunDetached(int reportPipe, int handshake, const char* program, char* const* argv,
                              long maxDescriptor) {
    if (setsid() < 0) ReportAndExit(reportPipe, errno);
    const pid_t grandchild = fork();
    if (grandchild < 0) ReportAndExit(reportPipe, errno);
    if (grandchild > 0) HandOverAndExit(handshake, grandchild);  // then handed to init

    const int devNull = open("/dev/null", O_RDWR);
    if (devNull < 0) ReportAndExit(reportPipe, errno);
    for (int stream = 0; stream < 3; ++stream) {
        if (dup2(devNull, stream) < 0) ReportAndExit(reportPipe, errno);
    }
    // No descriptor of this process (the database connection, for one) goes on
    // to the started program; the report pipe and the handshake close
    // themselves at the exec.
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

[[noreturn]] void FailToStart(const std::string& program, int error) {
    throw modTalmerin::Failure(kStartFailureNumber,
                               std::string("Cannot start ") + program + ": " + std::strerror(error));
}

// The signals that would end this process. While a wait for the started
// program is in progress they are noted instead, so that the run can end
// the program before it ends as the signal asks.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
volatile sig_atomic_t caughtSignal = 0;
int signalPipe[2] = {-1, -1};  // written by the handler, so that the poll sees the signal

// Async-signal-safe only.
void NoteEndingSignal(int signal) {
    const int saved = errno;
    caughtSignal = signal;
    const char byte = 0;
    while (write(signalPipe[1], &byte, 1) < 0 && errno == EINTR) {}
    errno = saved;
}

// For the time of one wait, the ending signals that this process does not
// ignore (a run under nohup) are noted; what was in place before (the
// default, or the status line's own handler) comes back after it.
class EndingSignalsNoted {
public:
    EndingSignalsNoted() {
        if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            signalPipe[0] = signalPipe[1] = -1;
            return;
        }
        struct sigaction noting {};
        noting.sa_handler = NoteEndingSignal;
        sigemptyset(&noting.sa_mask);
        for (int signal : kEndingSignals) sigaddset(&noting.sa_mask, signal);
        for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
            struct sigaction& before = before_[i];
            if (sigaction(kEndingSignals[i], nullptr, &before) != 0) continue;
            if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) continue;
            installed_[i] = sigaction(kEndingSignals[i], &noting, nullptr) == 0;
        }
    }
    ~EndingSignalsNoted() {
        for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
            if (installed_[i]) sigaction(kEndingSignals[i], &before_[i], nullptr);
        }
        char bytes[16];
        if (signalPipe[0] >= 0) {
            while (read(signalPipe[0], bytes, sizeof bytes) > 0) {}
        }
    }
    EndingSignalsNoted(const EndingSignalsNoted&) = delete;
    EndingSignalsNoted& operator=(const EndingSignalsNoted&) = delete;

    int Fd() const { return signalPipe[0]; }

private:
    struct sigaction before_[kEndingSignalCount] = {};
    bool installed_[kEndingSignalCount] = {};
};

// How long an ended program is given to be gone.
constexpr std::chrono::milliseconds kEndWait{5000};

// A process descriptor that becomes readable when the program ends.
class DescribedProgram : public StartedProgram {
public:
    explicit DescribedProgram(int descriptor) : descriptor_(descriptor) {}
    ~DescribedProgram() override { close(descriptor_); }
    DescribedProgram(const DescribedProgram&) = delete;
    DescribedProgram& operator=(const DescribedProgram&) = delete;

    bool WaitForEnd(std::chrono::milliseconds timeout) override {
        bool ended = false;
        {
            EndingSignalsNoted noted;
            ended = Wait(timeout, noted.Fd());
        }
        // A signal noted at any moment of the wait, its last included.
        ending_ = caughtSignal;
        caughtSignal = 0;
        return ended;
    }

    int EndingSignal() const override { return ending_; }

    bool End() override {
        if (Wait(std::chrono::milliseconds(0), -1)) return true;
#ifdef SYS_pidfd_send_signal
        if (syscall(SYS_pidfd_send_signal, descriptor_, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) return false;
        return Wait(kEndWait, -1);
#else
        return false;
#endif
    }

private:
    // Until the program's end, the time's end or a byte on `signals` (-1:
    // none), whichever comes first; true at the program's end.
    bool Wait(std::chrono::milliseconds timeout, int signals) const {
        using Steady = std::chrono::steady_clock;
        const Steady::time_point until = Steady::now() + timeout;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Steady::now());
            pollfd ends[2] = {{descriptor_, POLLIN, 0}, {signals, POLLIN, 0}};
            const int ready = poll(ends, signals >= 0 ? 2 : 1,
                                   static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (ready > 0) return ends[0].revents != 0;
            if (ready == 0) return false;
            if (errno == EINTR) {
                if (caughtSignal != 0) return false;
                continue;
            }
            // A descriptor that cannot be watched leaves a plain pause.
            std::this_thread::sleep_until(until);
            return false;
        }
    }

    int descriptor_;
    int ending_ = 0;
};

int OpenProcessDescriptor(pid_t program) {
#ifdef SYS_pidfd_open
    // Close-on-exec by itself: it never goes on to a later program.
    return static_cast<int>(syscall(SYS_pidfd_open, program, 0));
#else
    (void)program;
    return -1;
#endif
}

std::int32_t StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                           std::unique_ptr<StartedProgram>& started) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const long openMax = sysconf(_SC_OPEN_MAX);
    const long maxDescriptor = openMax > 0 ? std::min(openMax, 1L << 20) - 1 : 1023;

    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) FailToStart(program, errno);
    int handshake[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handshake) != 0) {
        const int error = errno;
        close(reportPipe[0]);
        close(reportPipe[1]);
        FailToStart(program, error);
    }
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        for (int fd : {reportPipe[0], reportPipe[1], handshake[0], handshake[1]}) close(fd);
        FailToStart(program, error);
    }
    if (child == 0) {
        close(reportPipe[0]);
        close(handshake[0]);
        RunDetached(reportPipe[1], handshake[1], program.c_str(), argv.data(), maxDescriptor);
    }

    close(reportPipe[1]);
    close(handshake[1]);
    pid_t grandchild = 0;
    ssize_t got;
    do {
        got = read(handshake[0], &grandchild, sizeof grandchild);
    } while (got < 0 && errno == EINTR);
    const int descriptor = got == static_cast<ssize_t>(sizeof grandchild) ? OpenProcessDescriptor(grandchild) : -1;
    close(handshake[0]);  // lets the intermediate child end

    int childError = 0;
    do {
        got = read(reportPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(reportPipe[0]);
    // The intermediate child ends right after the handshake; reap it so that
    // no zombie is left (ECHILD when this process ignores SIGCHLD).
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    if (got == 0 && descriptor >= 0) {
        started = std::make_unique<DescribedProgram>(descriptor);
    } else if (descriptor >= 0) {
        close(descriptor);
    }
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
        started_.reset();
        // Printing a document takes an application that knows its type;
        // POSIX has no general one.
        if (!EqualsIgnoringCase(verb, "Open")) return kNoAssociation;
        const ProgramSearch found = FindProgram(file, ProgramFolder(), SearchPath());
        if (found.error != 0) return ShellResultFor(found.error);
        std::vector<std::string> arguments{found.path};
        for (std::string& argument : SplitWindowsCommandLine(parameters)) {
            arguments.push_back(ToCodePage(argument));
        }
        return StartDetached(found.path, arguments, started_);
    }

    std::unique_ptr<StartedProgram> TakeStartedProgram() override { return std::move(started_); }

private:
    std::unique_ptr<StartedProgram> started_;
};

}  // namespace

ProcessStarter& SystemProcessStarter() {
    static PosixProcessStarter starter;
    return starter;
}

}  // namespace platform
