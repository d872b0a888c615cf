// The result collection on tool outputs of 100 MB and 1 GB, with a server
// message near the end and without one, beside `grep -c Msg` and the read
// floor (`dd bs=1M`) of the same cached file, run in turn round after round.
// Run: script_result_bench [ROUNDS]   (10 by default)
// The collection's peak is the whole process's, file writing included: it
// stays flat when it does not grow with the file.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "common/run_settings.h"
#include "platform/clock_fake.h"
#include "platform/message_boxes_fake.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "script/script_result.h"
#include "script/test_file_tree.h"
#include "tests/support/paired_runs.h"

namespace {

const char* const kToolOutput = "C:\\Setup\\Temp\\OutputFile.sql";

// An output in the tool's style: prompts and result rows with commas and
// quoted fields, then, when asked, a server message 100 KB before the end.
// Written in pieces, so that making it costs no memory.
void WriteToolOutput(const std::string& path, std::size_t size, bool messageNearEnd) {
    std::string block;
    for (int row = 0; row < 1000; ++row) {
        block += "1> 2> 3> 42, some name, \"quoted, with comma\", 2026-12-22 01:00:00.000\r\n(1 rows affected)\r\n";
    }
    const std::string message =
        "Msg 2714, Level 16, State 6, Server TALMERIN, Line 3\r\nThere is already an object named 't' in the "
        "database.\r\n1> ";
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (; written + 100000 < size; written += block.size()) out << block;
    if (messageNearEnd) out << message;
    for (; written < size; written += block.size()) out << block;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

struct Fixture {
    Fixture() {
        modTalmerin::RunSettings.TempFolder = "C:\\Setup\\Temp";
        modTalmerin::RunSettings.OutputFile = "C:\\Setup\\setup.log";
        files.MakeFolder(modTalmerin::RunSettings.TempFolder);
        files.MakeFolderOf(modTalmerin::CompletionMarkerPath());
        platform::Current().files = &files;
        platform::Current().clock = &clock;
        platform::Current().boxes = &boxes;
    }
    modTalmerin::FileTree files;
    platform::FakeClock clock;
    platform::FakeMessageBoxes boxes;
};

void MeasureCase(Fixture& fixture, std::size_t megabytes, bool messageNearEnd, int rounds) {
    const std::string output = fixture.files.Native(kToolOutput);
    WriteToolOutput(output, megabytes * 1000u * 1000u, messageNearEnd);
    const testsupport::Side collection{"collection", [&] {
                                           const std::size_t boxes = fixture.boxes.Shown().size();
                                           const testsupport::RunFigures figures =
                                               testsupport::TimeInProcess([] { modTalmerin::CollectScriptResult(); });
                                           if (fixture.boxes.Shown().size() - boxes != (messageNearEnd ? 1u : 0u))
                                               throw std::runtime_error("the collection's verdict is wrong");
                                           return figures;
                                       }};
    // grep's count goes to a file: with its output on /dev/null, grep stops
    // at the first match.
    const testsupport::Side grep{
        "grep", [&] {
            return testsupport::TimeCommand({"grep", "-c", "Msg", output}, output + ".count", "/dev/null", 1);
        }};
    const testsupport::Side dd{
        "dd", [&] {
            return testsupport::TimeCommand({"dd", "if=" + output, "of=/dev/null", "bs=1M"}, "/dev/null", "/dev/null");
        }};
    const std::string name = std::to_string(megabytes) + "MB" + (messageNearEnd ? "-msg-near-end" : "-no-msg");
    testsupport::MeasurePaired(name, {collection, grep, dd}, {{"collection", "grep"}, {"collection", "dd"}}, rounds);
    std::filesystem::remove(output);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 10;
    try {
        Fixture fixture;
        testsupport::PrintPairedHeader();
        for (const std::size_t megabytes : {100u, 1000u}) {
            for (const bool messageNearEnd : {true, false}) MeasureCase(fixture, megabytes, messageNearEnd, rounds);
        }
    } catch (const std::exception& e) {
        std::cerr << "script_result_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
