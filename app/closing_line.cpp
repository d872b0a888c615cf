#include "app/closing_line.h"

#include "platform/paths.h"
#include "records/completion_marker.h"

namespace modTalmerin {

namespace {

// Where a record is on this machine's file system.
std::string Where(const std::string& path) {
    return platform::IsLiteralPath(path) ? platform::LiteralTarget(path) : platform::NativePath(path);
}

}  // namespace

std::string ClosingLine(const RunSettingsRecord* settings, bool completed, bool earlierMarkerStays) {
    // A marker there is read as an outcome, whoever wrote it.
    if (earlierMarkerStays) {
        return "Talmerin: nothing was done; the completion marker of an earlier run is still there: " +
               Where(CompletionMarkerPath());
    }
    if (settings == nullptr) return "Talmerin: nothing was done; no completion marker";
    const bool add = settings->Choice == "a";
    const std::string database = "database '" + settings->DatabaseName + "'";
    if (completed) {
        return "Talmerin: " + database + (add ? " added" : " removed (or it was not there)") +
               "; completion marker written: " + Where(CompletionMarkerPath());
    }
    return std::string("Talmerin: the ") + (add ? "add" : "remove") + " of " + database +
           " did not complete; no completion marker; the output log: " + Where(settings->OutputFile);
}

}  // namespace modTalmerin
