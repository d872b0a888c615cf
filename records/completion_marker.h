#pragma once

#include <string>

namespace modTalmerin {

// The completion marker: a file beside the program whose presence after a
// run tells the caller that the run completed its action.

// The marker of the running program: its folder, one backslash unless the
// folder already ends in one, its file name without extension, ".scs".
std::string CompletionMarkerPath();

// The same for a given program file (a Windows path): D:\Setup\dbsetup.exe
// has D:\Setup\dbsetup.scs, C:\dbsetup.exe has C:\dbsetup.scs.
std::string CompletionMarkerPathOf(const std::string& programFile);

// Appends the line "1" to the marker, creating it when missing. Failures go to
// the caller.
void MarkCompleted();

// Deletes the marker; every failure (none there, read-only, in use) is
// ignored.
void ClearCompletionMarker();

}  // namespace modTalmerin
