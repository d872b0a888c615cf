#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/started_program.h"

namespace platform {

// Starts a program or opens a document the way the Windows shell does: the
// verb ("Open" or "Print"), the file, the parameter text as one Windows
// command-line text, no working folder (the started program begins in this
// process's current folder) and the show command. Returns at once, without
// waiting for the program. The result follows ShellExecute: above 32 when
// started, 32 or less when not (2 not found, 5 access denied, 31 no program
// for the verb). May throw modTalmerin::Failure when the start could not even
// be attempted; the launcher turns that into 0.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    virtual std::int32_t Start(const std::string& verb, const std::string& file, const std::string& parameters,
                               std::int32_t showCommand) = 0;
    // Hands over the program that the last Start started, when its end can
    // be waited for; null when that start failed, or when the shell gave the
    // document to a program that was already running. Each start is handed
    // over once.
    virtual std::unique_ptr<StartedProgram> TakeStartedProgram() = 0;
};

// This system's way of starting programs.
ProcessStarter& SystemProcessStarter();

}  // namespace platform
