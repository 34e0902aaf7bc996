#include "app/startup.h"

#include <cstdio>

// Placeholder until start-up is written.
int beastfeed_main(int argc, char**) {
  if (argc < 2) {
    std::puts("Please specify input port. (i.e. /dev/ttyUSB0)");
    return 1;
  }
  return 1;
}
