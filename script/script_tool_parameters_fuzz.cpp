// Any database name, login, password, script path and temp folder: the query
// tool's parameter text, split by the Windows rules, gives back the five
// switches with exactly these values, and the query tool reads exactly these.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "isqlw/arguments.h"
#include "platform/windows_command_line.h"
#include "script/script_output_path.h"
#include "script/script_run.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    modTalmerin::RunSettingsRecord& settings = modTalmerin::RunSettings;
    settings = modTalmerin::RunSettingsRecord{};
    for (std::string* value :
         {&settings.DatabaseName, &settings.UserName, &settings.Password, &settings.InputFile, &settings.TempFolder}) {
        *value = input.ConsumeRandomLengthString(64);
        // A command line holds no NUL.
        if (value->find('\0') != std::string::npos) return 0;
    }
    const std::vector<std::string> expected = {"/d", settings.DatabaseName,
                                               "/U", settings.UserName,
                                               "/P", settings.Password,
                                               "/i", settings.InputFile,
                                               "/o", modTalmerin::ScriptOutputPath()};
    const std::vector<std::string> split = platform::SplitWindowsCommandLine(modTalmerin::ScriptToolParameters());
    Check(split == expected);
    const std::optional<isqlw::Arguments> read = isqlw::ParseArguments(split);
    Check(read.has_value());
    Check(read->database == settings.DatabaseName && read->login == settings.UserName &&
          read->password == settings.Password && read->script == settings.InputFile && read->output == expected.back());
    return 0;
}
