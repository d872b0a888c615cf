#include "records/completion_marker.h"

#include "platform/program.h"
#include "platform/services.h"

namespace modTalmerin {

std::string CompletionMarkerPath() { return platform::FileBesideProgram(".scs"); }

void MarkCompleted() { platform::Current().files->Append(CompletionMarkerPath(), "1\r\n"); }

void ClearCompletionMarker() {
    try {
        platform::Current().files->Remove(CompletionMarkerPath());
    } catch (...) {
        // Not there, read-only or in use: the run goes on.
    }
}

}  // namespace modTalmerin
