/*
 * Flushes all C streams, then ends without destructors or atexit handlers.
 */
#include "base/process_exit.h"

#include <cstdio>
#include <cstdlib>

void end_process(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}
