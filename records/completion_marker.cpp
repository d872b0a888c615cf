#include "records/completion_marker.h"

#include "platform/program.h"
#include "platform/services.h"

namespace modTalmerin {

namespace {

// The folder as the system reports it: no trailing backslash, except at the
// root of a drive ("C:\").
std::string FolderOf(const std::string& file, std::size_t lastBackslash) {
    if (lastBackslash == std::string::npos) return "";
    const std::string folder = file.substr(0, lastBackslash);
    const bool driveRoot = folder.empty() || (folder.size() == 2 && folder[1] == ':');
    return driveRoot ? folder + "\\" : folder;
}

}  // namespace

std::string CompletionMarkerPathOf(const std::string& programFile) {
    const std::size_t lastBackslash = programFile.rfind('\\');
    std::string path = FolderOf(programFile, lastBackslash);
    if (path.empty() || path.back() != '\\') path += '\\';
    const std::string name = programFile.substr(lastBackslash == std::string::npos ? 0 : lastBackslash + 1);
    return path + name.substr(0, name.rfind('.')) + ".scs";
}

std::string CompletionMarkerPath() { return CompletionMarkerPathOf(platform::ProgramFile()); }

void MarkCompleted() { platform::Current().files->Append(CompletionMarkerPath(), "1\r\n"); }

void ClearCompletionMarker() {
    try {
        platform::Current().files->Remove(CompletionMarkerPath());
    } catch (...) {
        // Not there, read-only or in use: the run goes on.
    }
}

}  // namespace modTalmerin
