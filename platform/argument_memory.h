#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// The process's own memory of its command line, which the process list
// shows. Where each argument lies is read once, when it is made, so that
// stretches overwritten earlier do not move the ones after them.
class ArgumentMemory {
public:
    // argc/argv are those of main (on Windows the buffer that GetCommandLineW
    // returns is used instead). To be made before anything is overwritten.
    ArgumentMemory(int argc, char** argv);
    ~ArgumentMemory();
    ArgumentMemory(const ArgumentMemory&) = delete;
    ArgumentMemory& operator=(const ArgumentMemory&) = delete;

    // Overwrites a stretch of the argument text as written (byte offsets
    // into what ArgumentTextAsWritten gave), so that it is no longer seen
    // there. On POSIX each byte of the stretch becomes NUL (the blanks that
    // join two arguments are not in the memory and stay); on Windows each
    // character becomes a "*", as many UTF-16 units as it had, so that the
    // line keeps its shape.
    void Overwrite(std::size_t start, std::size_t length);

private:
    struct Layout;
    std::unique_ptr<Layout> layout_;
};

// Overwrites argument `index` of main (1 is the first after the program's
// name) in the same memory: argv[index] on POSIX; on Windows that argument's
// characters, as written, in the buffer that GetCommandLineW returns (as
// "*"), and argv[index] as well.
void EraseArgument(int argc, char** argv, int index);

}  // namespace platform
