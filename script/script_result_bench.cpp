// The result collection on tool outputs of 10 MB, 100 MB and 1 GB, beside `grep -c Msg`
// on the same file. Run: script_result_bench [--benchmark_repetitions=5]
// Counters: file size, and the process's peak memory over the file size.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/run_settings.h"
#include "platform/clock_fake.h"
#include "platform/message_boxes_fake.h"
#include "platform/services.h"
#include "records/completion_marker.h"
#include "script/script_result.h"
#include "script/test_file_tree.h"

namespace {

const char* const kToolOutput = "C:\\Setup\\Temp\\OutputFile.sql";

// An output in the tool's style: prompts, result rows with commas and quoted
// fields, and now and then a server message. Written in pieces, so that
// making it costs no memory.
void WriteToolOutput(const std::string& path, std::size_t size) {
    std::string block;
    for (int row = 0; row < 1000; ++row) {
        block += "1> 2> 3> 42, some name, \"quoted, with comma\", 2026-12-22 01:00:00.000\r\n(1 rows affected)\r\n";
    }
    block +=
        "Msg 2714, Level 16, State 6, Server TALMERIN, Line 3\r\nThere is already an object named 't' in the "
        "database.\r\n1> ";
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < size; written += block.size()) out << block;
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
    // The tool output of that many bytes, written when the size changes.
    void UseOutputOf(std::size_t size) {
        if (size == outputSize) return;
        WriteToolOutput(files.Native(kToolOutput), size);
        outputSize = size;
    }
    modTalmerin::FileTree files;
    platform::FakeClock clock;
    platform::FakeMessageBoxes boxes;
    std::size_t outputSize = 0;
};

Fixture& Shared(const benchmark::State& state) {
    static Fixture fixture;
    fixture.UseOutputOf(static_cast<std::size_t>(state.range(0)) * 1000u * 1000u);
    return fixture;
}

double PeakMemoryBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_CollectScriptResult(benchmark::State& state) {
    Fixture& fixture = Shared(state);
    const std::size_t boxesBefore = fixture.boxes.Shown().size();
    for (auto _ : state) {
        modTalmerin::CollectScriptResult();
    }
    if (static_cast<benchmark::IterationCount>(fixture.boxes.Shown().size() - boxesBefore) != state.iterations())
        state.SkipWithError("the messages were not found");
    const auto size = static_cast<double>(fixture.outputSize);
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * size));
    state.counters["file_MB"] = size / 1e6;
    state.counters["peak_memory_per_file_size"] = PeakMemoryBytes() / size;
}
BENCHMARK(BM_CollectScriptResult)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepCountMsg(benchmark::State& state) {
    // Its count goes to a file: with its output on /dev/null, grep would stop
    // at the first match.
    Fixture& fixture = Shared(state);
    const std::string output = fixture.files.Native(kToolOutput);
    const std::string command = "grep -c Msg '" + output + "' > '" + output + ".count'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("grep failed");
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<double>(state.iterations()) * static_cast<double>(fixture.outputSize)));
}
BENCHMARK(BM_GrepCountMsg)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
