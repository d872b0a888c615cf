#include "records/completion_marker.h"

#include "platform/program.h"
#include "platform/services.h"

namespace modTalmerin {

std::string CompletionMarkerPath() { return platform::FileBesideProgram(".scs"); }

namespace {

bool marked = false;

}  // namespace

void MarkCompleted() {
    platform::Current().files->Append(CompletionMarkerPath(), "1\r\n");
    marked = true;
}

bool CompletionMarked() { return marked; }

void ClearCompletionMarker() {
    marked = false;
    try {
        platform::Current().files->Remove(CompletionMarkerPath());
    } catch (...) {
        // Not there, read-only or in use: the run goes on.
    }
}

}  // namespace modTalmerin
