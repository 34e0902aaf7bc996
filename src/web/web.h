#pragma once
// The optional web face of the feeder: an HTTP server with a live map page and
// the data behind it, on when http_port is set. It runs on threads of its own and
// only ever reads the aircraft table under its lock.

#include "base/settings.h"

// Starts the server when http_port is not 0. A server that cannot start is
// reported ("Unable to start HTTP server on %s:%d: %s") and the feeder goes on
// without it.
void web_start(const feeder_settings& settings);

// Stops the server and writes the range file (for a clean stop, and for tests).
void web_stop();
