// A test program for the harness's own tests. "hold": makes a temporary
// folder, writes its path on a line of standard output and waits to be
// killed. "start": makes one and ends, as any test program starts.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/standin_harness.h"

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "hold" && mode != "start") {
        (void)std::fputs("usage: talmerin-held-folder hold|start\n", stderr);
        return 2;
    }
    const testsupport::TempFolder folder("talmerin-held");
    if (mode == "start") return 0;
    (void)std::printf("%s\n", folder.path().c_str());
    (void)std::fflush(stdout);
    for (;;) pause();
}
