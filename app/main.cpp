#include "app/entry.h"
#include "platform/argument_memory.h"
#include "platform/database_client.h"
#include "platform/program.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
    platform::OpenMissingStandardStreams();
    platform::ArgumentMemory memory(argc, argv);
    platform::PrepareDatabaseClient();
    const std::optional<std::string> argumentText = platform::ArgumentText(argc, argv);
    return modTalmerin::Main(
        argumentText, [&](std::size_t start, std::size_t length) { memory.Overwrite(*argumentText, start, length); });
}
