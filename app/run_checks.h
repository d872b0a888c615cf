#pragma once

#include <string>

namespace modTalmerin {

// Checks of a complete command line that need no server, made before it is
// contacted, so that nothing is dropped or created for a run that could not
// keep its records.

// Whether an add's output log (/O) is its install script (/I), by any path.
bool OutputLogIsTheScript();

// Whether the completion marker can be made beside the program and, for an
// add, the temporary folder (/T) can be written: each is tried with a file
// of the run's own, made and removed again. The first that fails shows its
// error box and writes its output-log line: false. Failures of the box or
// the line go to the caller.
bool RecordsCanBeKept();

// What the error boxes say: of an output log that is the script, of a
// marker that cannot be made (the log line's reason names its path), of the
// temporary folder `folder`.
extern const char* const kOutputLogIsTheScriptText;
extern const char* const kMarkerCannotBeMadeText;
std::string TempFolderNotWritableText(const std::string& folder);

// What the output-log lines begin with; the reason follows.
extern const char* const kMarkerCannotBeMadeLogPrefix;
extern const char* const kTempFolderLogPrefix;

}  // namespace modTalmerin
