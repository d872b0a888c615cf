#include "app/entry.h"
#include "platform/database_client.h"
#include "platform/program.h"

int main(int argc, char** argv) {
    platform::PrepareDatabaseClient();
    modTalmerin::Main(platform::ArgumentText(argc, argv));
    return 0;
}
