/*
 * Runs the whole feeder through beastfeed_main, whose result becomes the exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return beastfeed_main(argc, argv); }
