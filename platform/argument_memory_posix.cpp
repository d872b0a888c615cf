#include "platform/argument_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

struct ArgumentMemory::Layout {
    struct Argument {
        char* bytes;
        std::size_t size;
    };
    std::vector<Argument> arguments;  // argv[1] on
};

ArgumentMemory::ArgumentMemory(int argc, char** argv) : layout_(std::make_unique<Layout>()) {
    for (int i = 1; i < argc; ++i) layout_->arguments.push_back({argv[i], std::strlen(argv[i])});
}

ArgumentMemory::~ArgumentMemory() = default;

void ArgumentMemory::Overwrite(std::size_t start, std::size_t length) {
    // The text is the arguments joined by single blanks.
    std::size_t at = start;
    std::size_t left = length;
    for (const Layout::Argument& argument : layout_->arguments) {
        if (left == 0) break;
        if (at > argument.size) {
            at -= argument.size + 1;
            continue;
        }
        const std::size_t count = std::min(left, argument.size - at);
        std::memset(argument.bytes + at, 0, count);
        left -= count;
        if (left > 0) --left;  // the blank before the next argument
        at = 0;
    }
}

void EraseArgument(int argc, char** argv, int index) {
    if (index < 1 || index >= argc) return;
    std::memset(argv[index], 0, std::strlen(argv[index]));
}

}  // namespace platform
