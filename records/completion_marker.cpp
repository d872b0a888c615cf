#include "records/completion_marker.h"

#include <exception>

#include "platform/program.h"
#include "platform/services.h"
#include "records/whole_file.h"

namespace modTalmerin {

std::string CompletionMarkerPath() { return platform::FileBesideProgram(".scs"); }

namespace {

bool marked = false;
std::size_t lines = 0;  // written by this run

}  // namespace

// The marker, deleted at the start of the run (which stops where it stays),
// holds this run's lines alone: each call writes them all and one more, as
// a file that appears whole, so that a failed write leaves no marker.
void MarkCompleted() {
    std::string text;
    for (std::size_t i = 0; i <= lines; ++i) text += "1\r\n";
    ReplaceWhole(*platform::Current().files, CompletionMarkerPath(), text);
    ++lines;
    marked = true;
}

bool CompletionMarked() { return marked; }

std::optional<std::string> ClearCompletionMarker() {
    marked = false;
    lines = 0;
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
