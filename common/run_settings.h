#pragma once

#include <chrono>
#include <string>

namespace modTalmerin {

// The ten values of the command line, each a text, empty when not given.
// Filled once by Main, read-only afterwards.
struct RunSettingsRecord {
    std::string Choice;
    std::string TempFolder;
    std::string InputFile;
    std::string OutputFile;
    std::string DatabaseName;
    std::string DatabasePath;
    std::string PrimaryFileSize;
    std::string LogFileSize;
    std::string UserName;
    std::string Password;

    bool operator==(const RunSettingsRecord& other) const;
};

// The one record of the process.
extern RunSettingsRecord RunSettings;

// What the environment asks of a run beyond its command line (the TALMERIN_*
// variables), for installers that run with no one at the machine. The
// defaults are the run the command line alone gives. Filled once by Main.
struct UnattendedSettingsRecord {
    bool logBoxes = false;                 // TALMERIN_BOXES=log: boxes go to standard error, none is shown
    bool dropExisting = false;             // TALMERIN_DROP_EXISTING=yes: a logged drop question answers Yes
    bool exitOutcome = false;              // TALMERIN_EXIT_STATUS=outcome: the exit status tells the outcome
    std::string server;                    // TALMERIN_SERVER as given; empty: the local default instance
    std::string password;                  // TALMERIN_PASSWORD; empty: none given
    bool passwordFromEnvironment = false;  // the run's password is TALMERIN_PASSWORD (no /W)
    std::chrono::seconds wait{310};        // TALMERIN_WAIT_SECONDS: how long the tool's output is waited for
};

extern UnattendedSettingsRecord UnattendedSettings;

}  // namespace modTalmerin
