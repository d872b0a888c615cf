#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"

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

}  // namespace platform
