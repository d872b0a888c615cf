/*
 * Writes and deletes the file that signals a completed run. The flag marked remembers whether this
 * process has written it since the last clearing, without looking at the file.
 */
#include "records/completion_marker.h"

#include <exception>

#include "platform/program.h"
#include "platform/services.h"

namespace modTalmerin {

std::string CompletionMarkerPath() { return platform::FileBesideProgram(".scs"); }

namespace {

bool marked = false;

}  // namespace

void MarkCompleted() {
    platform::Current().files->Append(CompletionMarkerPath(), "1\r\n");
    // Set after the append, so that a write that throws does not set it.
    marked = true;
}

bool CompletionMarked() { return marked; }

std::optional<std::string> ClearCompletionMarker() {
    marked = false;
    // The outer try also covers finding the path and the Exists check.
    try {
        platform::FileSystem& files = *platform::Current().files;
        const std::string marker = CompletionMarkerPath();
        try {
            files.RemoveOwnFile(marker);
        } catch (const std::exception& failure) {
            // None there is as good as deleted.
            if (files.Exists(marker)) return std::string(failure.what());
        }
        return std::nullopt;
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
}

}  // namespace modTalmerin
