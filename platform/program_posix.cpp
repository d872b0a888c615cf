#include "platform/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/os_error_posix.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace platform {

std::string ProgramFile() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            throw modTalmerin::Failure(
                kFileNotFound, std::string("Cannot find the program file (/proc/self/exe): ") + OsErrorText(errno));
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return WindowsPath(FromCodePage(std::string(buffer.data(), static_cast<std::size_t>(length))));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ArgumentText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return FromCodePage(text);
}

void EraseArgument(int argc, char** argv, int index) {
    if (index < 1 || index >= argc) return;
    std::memset(argv[index], 0, std::strlen(argv[index]));
}

}  // namespace platform
