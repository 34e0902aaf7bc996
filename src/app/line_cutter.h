#pragma once
// Cutting the receiver's byte stream into AVR lines.
//
// An AVR line is a start character ('*' or '@') followed by characters up to a
// ';'. Its length counts the characters from the start character up to the ';'
// (excluded). Lines of frame lengths go to the frame handlers, other lines of at
// most kMaxLineLength characters are reported as unknown, longer ones are dropped.

#include <cstddef>
#include <functional>

#include "base/byte_queue.h"

// The longest line kept; anything longer cannot be a frame and is dropped unseen.
inline constexpr std::size_t kMaxLineLength = 44;
// A queue holding this many bytes or fewer is left alone until more arrive: the
// shortest frame line with its ';' is one byte longer.
inline constexpr std::size_t kLineWaitBytes = 14;

// Where cut lines go. Each callee gets the line text (start character first,
// NUL-terminated, without the ';') and its length.
struct line_dispatch {
  std::function<void(const char* line, std::size_t length)> short_frame;
  std::function<void(const char* line, std::size_t length)> long_frame;
  std::function<void(const char* line, std::size_t length)> unknown;
};

// The frame handlers, and "UNK:   %s;\n" at the detail level for unknown lines.
line_dispatch frame_dispatch();

// Logs a line of no frame length at the detail level.
void log_unknown_line(const char* line, std::size_t length);

// Cuts every complete line at the front of `queue` and hands it on. A line that
// was interrupted by a new start character, or is too long, is discarded and
// cutting goes on behind it. Bytes that cannot start a line are discarded; an
// unfinished line stays in the queue for the next call. Returns the number of
// lines handed on.
std::size_t cut_lines(byte_queue& queue, const line_dispatch& dispatch);
