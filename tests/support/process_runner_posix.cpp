// Child processes for the end-to-end tests.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/program_folder.h"
#include "tests/support/standin_harness.h"

namespace testsupport {

namespace {

// A child sees the environment its test gives it, over a fixed one: the
// system's own program folders on PATH and nothing else of whoever started
// the tests (no client settings, locale, PATH or home of theirs), but the
// sanitizers' settings of this run.
std::vector<std::string> ChildEnvironment(const Environment& given) {
    Environment environment{{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    for (const auto& [k, v] : given) environment[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : environment) out.push_back(k + "=" + v);
    return out;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Every process a run starts, and whatever that one starts in turn, carries
// the run's mark in its environment: "<the test program's folder>:<run>".
// The programs under test hand their own environment on, so the mark
// reaches what escapes the run's process group (the query tool in a session
// of its own, handed to init at once).
constexpr const char* kRunMark = "TALMERIN_TEST_RUN";

std::string NewRunMark() {
    static std::atomic<unsigned> runs{0};
    return ProgramFolder() + ":" + std::to_string(++runs);
}

// The mark in the environment of process `pid`; empty when it has none or
// cannot be read (gone, or a zombie).
std::string RunMarkOf(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string key = std::string(kRunMark) + "=";
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = std::min(environment.find('\0', at), environment.size());
        if (environment.compare(at, key.size(), key) == 0) {
            return environment.substr(at + key.size(), end - at - key.size());
        }
        at = end + 1;
    }
    return {};
}

// Ends every process whose mark `ended` accepts (init reaps them), until
// none is left, as one may still have started another.
template <typename Ended>
void EndMarked(Ended ended) {
    for (int round = 0; round < 50; ++round) {
        std::vector<pid_t> found;
        if (DIR* proc = opendir("/proc")) {
            while (const dirent* entry = readdir(proc)) {
                const std::string name = entry->d_name;
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                const auto pid = static_cast<pid_t>(std::stol(name));
                if (pid == getpid()) continue;  // a mark inherited from whoever started this program
                const std::string mark = RunMarkOf(name);
                if (!mark.empty() && ended(mark)) found.push_back(pid);
            }
            closedir(proc);
        }
        if (found.empty()) return;
        for (const pid_t pid : found) kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// Marked processes of test programs that have died (a test ended at its time
// limit; told by their folders' locks) are ended first, as they may still write into the folders that go
// next. The marks, not this program's children, tell what a run left: as a
// subreaper this program would also inherit the started programs that end on
// their own, and could not tell their remains from the stand-in's without the
// environment they no longer have.
void PrepareTestProgram() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        EndMarked([](const std::string& mark) {
            const std::size_t colon = mark.rfind(':');
            return colon != std::string::npos && colon > 0 && ProgramEnded(mark.substr(0, colon));
        });
        RemoveFoldersOfEndedPrograms();
    });
}

ProcessResult RunProcess(const ProcessRun& run) {
    if (run.argv.empty()) throw std::runtime_error("RunProcess: no program");
    PrepareTestProgram();
    const std::string mark = NewRunMark();
    Environment environment = run.environment;
    environment[kRunMark] = mark;
    std::vector<std::string> args = run.argv;
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    int in[2];
    int out[2];
    int err[2];
    int failPipe[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        pipe2(failPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("RunProcess: pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("RunProcess: fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!run.workingFolder.empty() && chdir(run.workingFolder.c_str()) != 0) {
            const int e = errno;
            (void)!write(failPipe[1], &e, sizeof e);
            _exit(127);
        }
        execve(argp[0], argp.data(), envp.data());
        const int e = errno;
        (void)!write(failPipe[1], &e, sizeof e);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(failPipe[1]);
    int childErrno = 0;
    const bool execFailed =
        read(failPipe[0], &childErrno, sizeof childErrno) == static_cast<ssize_t>(sizeof childErrno);
    close(failPipe[0]);

    ProcessResult result;
    size_t written = 0;
    int inFd = in[1];
    if (run.stdinText.empty()) {
        close(inFd);
        inFd = -1;
    }
    (void)signal(SIGPIPE, SIG_IGN);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeoutSeconds);
    // Nothing the run started outlives it, whether it ended or was ended:
    // what it left would also hold its output open.
    const auto endLeftovers = [&mark] { EndMarked([&mark](const std::string& found) { return found == mark; }); };
    int open = 2;
    bool killed = false;
    bool exited = false;
    int status = 0;
    while (open > 0) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        const int r = poll(fds, inFd >= 0 ? 3 : 2, 200);
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            endLeftovers();
        }
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            kill(pid, SIGKILL);  // what it started goes once it has gone
            killed = true;
        }
        if (r <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buf[8192];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[k].fd);
                (k == 0 ? out[0] : err[0]) = -1;
                --open;
            } else {
                (k == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            }
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = write(inFd, run.stdinText.data() + written, run.stdinText.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n <= 0 || written == run.stdinText.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    if (!exited) waitpid(pid, &status, 0);
    endLeftovers();
    if (execFailed) {
        throw std::runtime_error("RunProcess: cannot start " + run.argv[0] + ": " + std::strerror(childErrno));
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace testsupport
