#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/support/standin_harness.h"
#include "tests/support/standin_process.h"

namespace testsupport {

StandInProcess::StandInProcess(const std::vector<std::string>& arguments, const std::string& errorPath) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start the stand-in");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        const int fd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execv(argp[0], argp.data());
        _exit(127);
    }
    id_ = pid;
}

bool StandInProcess::Exited() {
    int status = 0;
    if (id_ > 0 && waitpid(static_cast<pid_t>(id_), &status, WNOHANG) == static_cast<pid_t>(id_)) id_ = -1;
    return id_ <= 0;
}

void StandInProcess::Stop() {
    if (id_ <= 0) return;
    const pid_t pid = static_cast<pid_t>(id_);
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            id_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    id_ = -1;
}

int UnusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool found = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (s >= 0) close(s);
    if (!found) throw std::runtime_error("no free port on the loopback interface");
    return ntohs(addr.sin_port);
}

void StandIn::applyToCurrentProcess() const {
    for (const auto& [k, v] : clientEnvironment()) setenv(k.c_str(), v.c_str(), 1);
    // The driver's narrow calls carry text in the locale's character set;
    // the tests' texts are UTF-8.
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) throw std::runtime_error("the C.UTF-8 locale is missing");
}

}  // namespace testsupport
