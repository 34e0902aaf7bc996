#pragma once
// Program entry: argument check, configuration, logs, the feeder and its
// credentials, tables, home location, then a single frame or the serial device
// and the threads.

// Runs the whole start-up. Returns the exit status when start-up fails or a single
// frame was decoded; once the threads run, the process ends through end_process().
int beastfeed_main(int argc, char** argv);
