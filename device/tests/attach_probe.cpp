// A process that loads the device library and nothing else, for the tests of what the
// library's processes share: once loaded it prints the driver version it sees on a
// line of its own, then keeps the library loaded until its standard input ends.
#include "vrt4700.h"

#include <cstdio>
#include <unistd.h>

int main() {
    uint32_t driverVersion = 0, libraryVersion = 0;
    Vrt4700GetVersion(&driverVersion, &libraryVersion);
    std::printf("driver version %08x\n", driverVersion);
    std::fflush(stdout);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
