#include "records/completion_marker.h"

#include <exception>

#include "platform/program.h"
#include "platform/services.h"
#include "records/whole_file.h"

namespace modTalmerin {

std::string CompletionMarkerPath() { return platform::FileBesideProgram(".scs"); }

namespace {

bool marked = false;

}  // namespace

// Appended as a whole file: what is there and the new line, so that a
// failed write leaves what was there, or no marker.
void MarkCompleted() {
    platform::FileSystem& files = *platform::Current().files;
    const std::string marker = CompletionMarkerPath();
    const std::string before = files.Exists(marker) ? files.Read(marker) : "";
    ReplaceWhole(files, marker, before + "1\r\n");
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
