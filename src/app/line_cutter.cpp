#include "app/line_cutter.h"

#include <algorithm>
#include <cstring>

#include "app/frame_path.h"
#include "base/log.h"
#include "base/stats.h"
#include "modes/frames.h"

namespace {

constexpr char kPlainStart = '*';
constexpr char kStampedStart = '@';
constexpr char kLineEnd = ';';

bool is_start(char c) { return c == kPlainStart || c == kStampedStart; }

// What the scan from a start character found.
enum class scan_result { complete, interrupted, unfinished };

struct scanned_line {
  scan_result result;
  std::size_t length;  // characters from the start character to what stopped the scan
};

scanned_line scan_line(const char* bytes, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    if (bytes[i] == kLineEnd) return {scan_result::complete, i};
    if (is_start(bytes[i])) return {scan_result::interrupted, i};
  }
  return {scan_result::unfinished, count};
}

void dispatch_line(const char* line, std::size_t length, const line_dispatch& dispatch) {
  switch (classify_frame_line(line[0], length)) {
    case frame_line_kind::short_frame:
      dispatch.short_frame(line, length);
      break;
    case frame_line_kind::long_frame:
      dispatch.long_frame(line, length);
      break;
    case frame_line_kind::other:
      dispatch.unknown(line, length);
      break;
  }
}

}  // namespace

void log_unknown_line(const char* line, std::size_t) {
  log_printf(LOG_DETAIL, "UNK:   %s;\n", line);
}

line_dispatch frame_dispatch() {
  return {
      [](const char* line, std::size_t length) { handle_short_frame(line, length); },
      [](const char* line, std::size_t length) { handle_long_frame(line, length); },
      [](const char* line, std::size_t length) {
        stats_count(stat_counter::lines_refused_unknown);
        log_unknown_line(line, length);
      },
  };
}

std::size_t cut_lines(byte_queue& queue, const line_dispatch& dispatch) {
  // The handlers never touch this queue, so the lines are cut in place behind a
  // cursor and the queue is shortened once at the end.
  const char* const bytes = queue.data();
  const std::size_t held = queue.length;
  std::size_t front = 0;
  std::size_t lines = 0;
  char line[kMaxLineLength + 1];

  while (held - front > kLineWaitBytes) {
    if (!is_start(bytes[front])) {
      const char* const end = bytes + held;
      const char* const start = std::find_if(bytes + front + 1, end, is_start);
      // Without a start character none of these bytes can belong to a line.
      front = static_cast<std::size_t>(start - bytes);
      if (start == end) break;
    }
    const scanned_line scanned = scan_line(bytes + front, held - front);
    if (scanned.result == scan_result::interrupted) {
      front += scanned.length;
      continue;
    }
    if (scanned.result == scan_result::unfinished) {
      // Held characters beyond the longest line can only end in a dropped line.
      if (scanned.length > kMaxLineLength) front = held;
      break;
    }
    if (scanned.length <= kMaxLineLength) {
      std::memcpy(line, bytes + front, scanned.length);
      line[scanned.length] = '\0';
      dispatch_line(line, scanned.length, dispatch);
      ++lines;
    }
    // The ';' stays in front and goes with the bytes before the next start character.
    front += scanned.length;
  }
  byte_queue_consume(queue, nullptr, static_cast<std::uint32_t>(front));
  stats_count(stat_counter::lines_read, lines);
  return lines;
}
