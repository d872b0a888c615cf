#pragma once

#include <optional>
#include <string>

namespace modTalmerin {

// The completion marker: a file beside the program whose presence after a
// run tells the caller that the run completed its action.

// The marker of the running program: its path with the extension ".scs"
// (D:\Setup\dbsetup.exe has D:\Setup\dbsetup.scs, C:\dbsetup.exe has
// C:\dbsetup.scs), as the system names its files.
std::string CompletionMarkerPath();

// Appends the line "1" to the marker, creating it when missing, as a whole
// file: it appears whole or not at all, and a failed write leaves what was
// there. Failures go to the caller.
void MarkCompleted();

// Deletes the marker, the read-only attribute of it cleared first, since it
// is the program's own. Never fails: nothing when no marker is left, else
// why the one there stays (in use, a folder in its place, a folder that may
// not be written), so that the run can stop before it could be misread.
std::optional<std::string> ClearCompletionMarker();

// Whether MarkCompleted has written the marker since it was last cleared.
bool CompletionMarked();

}  // namespace modTalmerin
