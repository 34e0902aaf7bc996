#pragma once
// Cutting the receiver's byte stream into AVR lines and binary records.
//
// An AVR line is a start character ('*' or '@') followed by characters up to a
// ';'. Its length counts the characters from the start character up to the ';'
// (excluded). Lines of frame lengths whose characters are all hexadecimal digits
// go to the frame handlers; other lines of at most kMaxLineLength characters are
// reported as unknown, longer ones are dropped.
//
// A binary record (app/record_scan.h) begins with the byte 0x1A. The stream may
// hold either kind and change from one to the other at any point: nothing is set
// up for it. A short or long frame record becomes the AVR line '@' + stamp digits
// + frame digits and goes to the same handlers as a line of that form; Mode A/C
// records are counted only. The first record that holds a sound frame
// (app/frame_evidence.h) is announced once at the info level.

#include <cstddef>
#include <functional>

#include "base/byte_queue.h"
#include "modes/frames.h"

// The longest line kept; anything longer cannot be a frame and is dropped unseen.
inline constexpr std::size_t kMaxLineLength = 44;
// A line start with this many bytes or fewer behind it is left alone until more
// arrive: the shortest frame line with its ';' is one byte longer.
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

// Which handler a line goes to: the start character and the length decide, and a
// line of frame length is only a frame when every character after the start
// character (time stamp included) is a hexadecimal digit.
frame_line_kind classify_line(const char* line, std::size_t length);

// Cuts every complete line and record at the front of `queue` and hands it on. A
// line interrupted by a new start character or a record start, or too long, is
// discarded and cutting goes on behind it. Bytes that can start neither a line nor
// a record are discarded, and so is a 0x1A followed by an unknown type byte; an
// unfinished line or record stays in the queue for the next call. Returns the
// number of lines and short or long records handed on.
std::size_t cut_lines(byte_queue& queue, const line_dispatch& dispatch);

struct cut_summary {
  std::size_t handed_on = 0;     // lines and short or long records
  bool found_frames = false;     // at least one of them holds a sound frame
};

// cut_lines, also telling whether the cut bytes held real frames.
cut_summary cut_intake(byte_queue& queue, const line_dispatch& dispatch);

// Forgets that binary records were announced (for tests).
void record_recognition_reset();
