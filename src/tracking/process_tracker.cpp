#include "tracking/process_tracker.h"

namespace {

// Built before main runs and used only after it starts; a file-scope object
// rather than a function's static, so that no frame pays for a first-use check.
aircraft_tracker tracker;

}  // namespace

aircraft_tracker& process_tracker() { return tracker; }
