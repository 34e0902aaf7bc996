#pragma once
// Replays a recording of receiver bytes through the real binary on a
// pseudo-terminal, with an SBS-1 client, a UDP relay destination, the frame log
// and the system log at level 5, and collects everything that left the program,
// the clock-dependent parts masked.
//
// The replay is arranged so that the outputs come in the same order every time:
// the only thread that writes during the replay is the reader (the SBS-1 client
// connects before the first byte, no upload credentials are set), the recording is
// fed in small pieces while the sockets are drained, and a snapshot cycle is
// awaited after the reader has gone quiet, so it holds every aircraft of the
// recording. A short recording is fed at once and captured by the first cycle,
// 9 seconds after start; a long one is fed just after that first (empty) cycle,
// which leaves it the 10 seconds until the second.

#include <string>

namespace golden {

struct outputs {
  std::string sbs;        // SBS-1 stream, times masked
  std::string relay;      // UDP datagrams, concatenated
  std::string frame_log;  // frame log, time stamps masked
  std::string log;        // system log before the snapshot, time stamps masked
  std::string snapshot;   // text of the first snapshot cycle
};

struct replay_result {
  outputs captured;
  // Empty when the replay ran as planned; otherwise what went wrong.
  std::string failure;
};

// `settings` holds beast.cfg lines that replace the replay's own for the same key
// (the home location of a recording made elsewhere, for example).
replay_result replay(const std::string& receiver_bytes, const std::string& settings = {});

}  // namespace golden
