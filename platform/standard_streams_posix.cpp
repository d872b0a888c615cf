#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"
#include "platform/text_encoding.h"
#include "platform/whole_write_posix.h"

namespace platform {

void OpenMissingStandardStreams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the stream's, as the lower ones are open.
        const int fd = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (fd >= 0 && fd != stream) {
            (void)dup2(fd, stream);
            close(fd);
        }
    }
}

void WriteWhole(int fd, const std::string& bytes) {
    sigset_t pipeSignal;
    sigset_t saved;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (sigismember(&pendingBefore, SIGPIPE) == 0) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {}
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void WriteStandardError(const std::string& text) { WriteWhole(STDERR_FILENO, ToCodePage(text)); }

}  // namespace platform
