#include "tracking/process_tracker.h"

aircraft_tracker& process_tracker() {
  // Built on first use, before any thread but the main one runs.
  static aircraft_tracker tracker;
  return tracker;
}
