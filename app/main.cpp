#include "app/entry.h"
#include "platform/program.h"

int main(int argc, char** argv) {
    modTalmerin::Main(platform::ArgumentText(argc, argv));
    return 0;
}
