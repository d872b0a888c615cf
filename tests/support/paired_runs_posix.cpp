#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/paired_runs.h"
#include "tests/support/standin_harness.h"

namespace testsupport {

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double CpuSeconds(const rusage& usage) { return Seconds(usage.ru_utime) + Seconds(usage.ru_stime); }

// The end of a file of errors, for a report.
std::string LastLines(const std::string& path) {
    const std::string text = ReadFile(path);
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

RunFigures TimeInProcess(const std::function<void()>& work) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    RunFigures figures;
    figures.wallSeconds = std::chrono::duration<double>(end - start).count();
    figures.cpuSeconds = CpuSeconds(after) - CpuSeconds(before);
    figures.peakMegabytes = static_cast<double>(after.ru_maxrss) / 1024.0;  // the process's peak so far
    return figures;
}

RunFigures TimeCommand(const std::vector<std::string>& argv, const std::string& outputFile,
                       const std::string& errorFile, int highestSuccess) {
    if (argv.empty()) throw std::runtime_error("no command");
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (input < 0 || output < 0 || errors < 0) {
        const std::string reason = std::strerror(errno);
        for (int fd : {input, output, errors}) {
            if (fd >= 0) close(fd);
        }
        throw std::runtime_error("cannot open the streams of " + argv[0] + ": " + reason);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(input, 0);
        dup2(output, 1);
        dup2(errors, 2);
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    close(input);
    close(output);
    close(errors);
    if (child < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("cannot wait for " + argv[0] + ": " + std::strerror(errno));
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > highestSuccess) {
        std::string command;
        for (const std::string& word : argv) command += (command.empty() ? "" : " ") + word;
        throw std::runtime_error(command + " failed (status " + std::to_string(status) + "):\n" + LastLines(errorFile));
    }
    RunFigures figures;
    figures.wallSeconds = std::chrono::duration<double>(end - start).count();
    figures.cpuSeconds = CpuSeconds(usage);
    figures.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return figures;
}

}  // namespace testsupport
