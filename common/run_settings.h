#pragma once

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

}  // namespace modTalmerin
