#pragma once

#include <string>

namespace modTalmerin {

// The completion marker: a file beside the program whose presence after a
// run tells the caller that the run completed its action.

// The marker of the running program: its path with the extension ".scs"
// (D:\Setup\dbsetup.exe has D:\Setup\dbsetup.scs, C:\dbsetup.exe has
// C:\dbsetup.scs), as the system names its files.
std::string CompletionMarkerPath();

// Appends the line "1" to the marker, creating it when missing. Failures go to
// the caller.
void MarkCompleted();

// Deletes the marker; every failure (none there, read-only, in use) is
// ignored.
void ClearCompletionMarker();

// Whether MarkCompleted has written the marker since it was last cleared.
bool CompletionMarked();

}  // namespace modTalmerin
