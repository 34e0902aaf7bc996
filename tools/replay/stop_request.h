#pragma once
// SIGINT and SIGTERM ask the replay to stop; every wait of the tool checks this.

#include <chrono>

// Installs the handlers (and ignores SIGPIPE: a closed peer is seen in write's result).
void install_stop_handlers();
bool stop_requested();
// Sleeps for `duration`, or less when a stop is requested. False when stopping.
bool sleep_unless_stopped(std::chrono::steady_clock::duration duration);
