#include "script/script_run.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "common/failure.h"
#include "common/run_settings.h"
#include "platform/services.h"
#include "platform/text_encoding.h"
#include "platform/windows_command_line.h"
#include "records/output_log.h"
#include "script/document_launcher.h"
#include "script/script_output_path.h"
#include "script/script_result.h"

namespace modTalmerin {

namespace {

// The run-time's number for an argument a call cannot take.
constexpr std::int32_t kInvalidProcedureCall = 5;

// A file left by an earlier run would be read as this run's result, so it
// goes before the tool starts. False when it is there and stays there, and
// when it is the install script itself: the tool would write its output over
// the script it reads, and the caller's script is never deleted.
bool ClearOldScriptOutput(const std::string& path) {
    try {
        platform::FileSystem& files = *platform::Current().files;
        if (files.SameFile(path, RunSettings.InputFile)) return false;
        if (files.Exists(path)) files.Remove(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The report of a script that cannot be run, before or after the tool's start.
void ReportScriptNotRun() {
    platform::Current().boxes->Show("An error occured - Unable to complete the database setup",
                                    platform::BoxStyle::Error);
    WriteOutputLog("InitDatabase (Build tables\\triggers\\views..) Error : Unable to run script");
}

}  // namespace

std::string ScriptToolParameters() {
    using platform::QuoteWindowsArgument;
    const RunSettingsRecord& settings = RunSettings;
    // A password of the environment stays off the tool's command line: the
    // tool finds it in the environment it inherits.
    const std::string password =
        UnattendedSettings.passwordFromEnvironment ? "" : " /P " + QuoteWindowsArgument(settings.Password);
    const std::string server =
        UnattendedSettings.server.empty() ? "" : " /S " + QuoteWindowsArgument(UnattendedSettings.server);
    return "/d " + QuoteWindowsArgument(settings.DatabaseName) +  //
           " /U " + QuoteWindowsArgument(settings.UserName) +     //
           password +                                             //
           " /i " + QuoteWindowsArgument(settings.InputFile, true) + " /o " +
           QuoteWindowsArgument(ScriptOutputPath(), true) + server;
}

void CheckScriptToolParameters() {
    const RunSettingsRecord& settings = RunSettings;
    const std::pair<const char*, const std::string*> values[] = {
        {"the database name (/N)", &settings.DatabaseName},  {"the user name (/U)", &settings.UserName},
        {"the password (/W)", &settings.Password},           {"the install script's path (/I)", &settings.InputFile},
        {"the temporary folder (/T)", &settings.TempFolder},
    };
    for (const auto& [what, value] : values) {
        // A password of the environment reaches the tool through it, whole.
        if (value == &settings.Password && UnattendedSettings.passwordFromEnvironment) continue;
        if (!platform::PassesThroughCodePage(*value)) {
            throw Failure(kInvalidProcedureCall, std::string("The query tool cannot be given ") + what +
                                                     ": it has characters the system's code page cannot hold");
        }
    }
}

void RunInstallScript() {
    const std::string parameters = ScriptToolParameters();
    std::int32_t started = 0;
    std::unique_ptr<platform::StartedProgram> tool;
    if (ClearOldScriptOutput(ScriptOutputPath())) {
        const std::int16_t printFlag = 0;
        std::int16_t showMode = 0;
        started = modShell::ShellDocument("isqlw", parameters, printFlag, showMode);
        // The tool's end, where it can be watched, brings the next look
        // forward; the waiting stays as it is otherwise.
        tool = platform::Current().processes->TakeStartedProgram();
    }
    if (started > 32) {
        CollectScriptResult(tool.get());
        return;
    }
    ReportScriptNotRun();
}

bool InstallScriptCanBeRun() {
    if (!platform::Current().files->SameFile(ScriptOutputPath(), RunSettings.InputFile)) return true;
    ReportScriptNotRun();
    return false;
}

}  // namespace modTalmerin
