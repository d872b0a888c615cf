/*
 * Builds the path anew from the current RunSettings at each call, caching nothing.
 */
#include "script/script_output_path.h"

#include "common/run_settings.h"

namespace modTalmerin {

std::string ScriptOutputPath() { return RunSettings.TempFolder + "\\" + "OutputFile.sql"; }

}  // namespace modTalmerin
