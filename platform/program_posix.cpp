#include "platform/program.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/file_names.h"
#include "platform/os_error_posix.h"
#include "platform/paths.h"
#include "platform/program_posix.h"
#include "platform/text_encoding.h"

namespace platform {

std::string NativeProgramFile() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            throw modTalmerin::Failure(
                kFileNotFound, std::string("Cannot find the program file (/proc/self/exe): ") + OsErrorText(errno));
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string FileBesideProgram(const std::string& extension) {
    return LiteralPath(WithExtension(NativeProgramFile(), '/', extension));
}

std::optional<std::string> ArgumentText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return TextFromCodePage(text);
}

}  // namespace platform
