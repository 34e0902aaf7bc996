#pragma once
// Program entry: argument check, configuration, logs, credentials, tables, queues,
// home location, then a single frame or the serial device and the threads.

// Runs the whole start-up and returns the exit status.
int beastfeed_main(int argc, char** argv);
