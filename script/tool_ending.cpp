#include "script/tool_ending.h"

#include <chrono>

#include "platform/services.h"
#include "records/output_log.h"

namespace modTalmerin {

namespace {

std::string Ended(bool ended) { return ended ? "the query tool was ended" : "the query tool could not be ended"; }

}  // namespace

void EndRunOnSignal(platform::StartedProgram& tool, int signal) {
    const bool ended = tool.End();
    try {
        WriteOutputLog("Run ended by " + platform::SignalName(signal) +
                       " while it waited for the query tool's output; " + Ended(ended) +
                       ". Database may not be completed");
    } catch (...) {
        // The signal ends the run all the same.
    }
    try {
        platform::Current().waitLine->Erase();
    } catch (...) {
        // Nothing of the line is left to erase that the end would keep.
    }
    platform::EndAsSignalled(signal);
}

std::string EndToolAtDeadline(platform::StartedProgram* tool) {
    // One that has ended since it was last looked at needs no end.
    if (tool == nullptr || tool->WaitForEnd(std::chrono::milliseconds(0))) return "";
    return tool->End() ? ". The query tool, still running, was ended"
                       : ". The query tool, still running, could not be ended";
}

}  // namespace modTalmerin
