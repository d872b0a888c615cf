#pragma once

#include <string>

namespace modTalmerin {

// The checks of a complete command line that need no server, made before it
// is contacted so that nothing is dropped or created for a run that could
// not keep its records: an add's output log (/O) that is its install script
// (/I), a completion marker that cannot be made beside the program, an
// add's temporary folder (/T) that the run cannot write. The first that
// fails shows its error box, writes its output-log line where the log is no
// record of the run's own, and the run stops: false. Failures of the box or
// the line go to the caller.
bool RunCanKeepItsRecords();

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
