#pragma once
// The process's one aircraft tracker, for the threads that start-up does not yet
// hand it to: the reader thread tracks frames and expires aircraft with it, the
// snapshot and web threads read its table.

#include "tracking/aircraft_tracker.h"

aircraft_tracker& process_tracker();
