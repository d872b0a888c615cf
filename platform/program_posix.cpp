#include "platform/program.h"

#include <unistd.h>

#include <cerrno>
#include <utility>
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

std::string ArgumentTextAsWritten(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

std::optional<std::string> ArgumentText(int argc, char** argv) {
    return TextFromCodePage(ArgumentTextAsWritten(argc, argv));
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::optional<std::vector<std::string>> ProgramArgumentTexts(int argc, char** argv) {
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i) {
        std::optional<std::string> text = TextFromCodePage(argv[i]);
        if (!text) return std::nullopt;
        texts.push_back(std::move(*text));
    }
    return texts;
}

}  // namespace platform
