#include "app/entry.h"
#include "platform/argument_memory.h"
#include "platform/database_client.h"
#include "platform/program.h"
#include "platform/run_lock.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
    platform::OpenMissingStandardStreams();
    platform::ArgumentMemory memory(argc, argv);
    platform::PrepareDatabaseClient();
    return modTalmerin::Main(
        platform::ArgumentText(argc, argv),
        [&](std::size_t start, std::size_t length) { memory.Overwrite(start, length); },
        platform::ArgumentTextAsWritten(argc, argv), platform::TakeRunLock);
}
