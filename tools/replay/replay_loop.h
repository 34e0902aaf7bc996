#pragma once
// Writing a recording at its recorded pace (or faster) into an output.

#include <functional>
#include <string_view>
#include <vector>

#include "timed_chunks.h"

struct replay_options {
  double speed = 1.0;  // 1 recorded pace, 2 twice as fast, 0 as fast as the output takes it
  bool loop = false;   // start again at the end, forever
};

// Writes all bytes or returns false (the output is gone or a stop was requested).
using chunk_writer = std::function<bool(std::string_view bytes)>;

enum class replay_end { finished, output_gone, stopped };

// Writes every chunk when its time has come: the time since the first stamp,
// divided by the speed. A stamp lower than the one before (a new lap, a receiver
// restart) starts the timing anew from that chunk.
replay_end replay(const std::vector<timed_chunk>& chunks, const replay_options& options,
                  const chunk_writer& write);
