#pragma once
// Cutting the receiver's byte stream into frames.
//
// An AVR line is a start character ('*' or '@') followed by characters up to a
// ';'. Its length counts the characters from the start character up to the ';'
// (excluded). Lines of frame lengths whose characters are all hexadecimal digits
// become frames (an '@' line's 12 digits their stamp); other lines of at most
// kMaxLineLength characters are handed on as unknown, longer ones are dropped.
//
// A binary record (intake/record_scan.h) begins with the byte 0x1A. The stream
// may hold either kind and change from one to the other at any point: nothing is
// set up for it. A short or long frame record becomes a frame directly (bytes,
// stamp, signal level); Mode A/C records are counted, and handed on as they came
// once binary records have been announced.
// The first record that holds a sound frame (an all-call reply or extended
// squitter whose parity holds) is announced once at the info level, before the
// frame is handed on.

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/byte_queue.h"
#include "modes/frame.h"
#include "modes/frames.h"
#include "intake/record_scan.h"

// The longest line kept; anything longer cannot be a frame and is dropped unseen.
inline constexpr std::size_t kMaxLineLength = 44;
// A line start with this many bytes or fewer behind it is left alone until more
// arrive: the shortest frame line with its ';' is one byte longer.
inline constexpr std::size_t kLineWaitBytes = 14;

// Where the cutter's frames and unknown lines go.
class frame_consumer {
 public:
  virtual ~frame_consumer() = default;
  // A short or long frame, from an AVR line or a binary record; the consumer may
  // change it (repair it). True when the frame proves that the intake reads real
  // receiver output: an all-call reply (DF11) whose syndrome is 0 to 79 or an
  // extended squitter (DF17, DF18) whose syndrome is 0, as received: a repaired
  // frame proves nothing, nor does a reply whose parity is overlaid with an
  // address (any bytes give some address). The rule is modes/frame_evidence.h.
  virtual bool take_frame(mode_s_frame& frame) = 0;
  // A line that holds no frame: not of a frame length, or of one but with a
  // character that is no hexadecimal digit. Start character first, ';' excluded;
  // line.data() is NUL-terminated at line.size() (a stray NUL may come earlier).
  virtual void take_unknown_line(std::string_view line) = 0;
  // A Mode A/C record, as the receiver sent it: nothing decodes it, but it may be
  // passed on to other programs. Only records after the announcement of binary
  // records come here; the cutter counts them all.
  virtual void take_mode_ac_record(const beast_record& /*record*/) {}
};

// Counts an unknown line (lines_refused_unknown, or lines_refused_non_hex for one
// of frame length) and logs it as log_unknown_line does.
void refuse_unknown_line(std::string_view line);

// Logs a line that holds no frame as "UNK:   %s;\n" at the detail level.
void log_unknown_line(std::string_view line);

// Which kind a line is: the start character and the length decide, and a line of
// frame length is only a frame when every character after the start character
// (time stamp included) is a hexadecimal digit.
frame_line_kind classify_line(const char* line, std::size_t length);

// The frame of an AVR line (';' excluded) as the cutter makes it; none when
// classify_line finds no frame in it. The frame's `line` is a view of `line`.
std::optional<mode_s_frame> read_frame_line(std::string_view line);

struct cut_summary {
  std::size_t handed_on = 0;     // lines and short or long records
  bool found_frames = false;     // the consumer found at least one frame proving real output
};

// Cuts the intake's bytes; remembers across cuts whether binary records have been
// announced.
class line_cutter {
 public:
  // Cuts every complete line and record at the front of `queue` and hands it on.
  // A line interrupted by a new start character or a record start, or too long,
  // is discarded and cutting goes on behind it. Bytes that can start neither a
  // line nor a record are discarded, and so is a 0x1A followed by an unknown type
  // byte; an unfinished line or record stays in the queue for the next call.
  cut_summary cut(byte_queue& queue, frame_consumer& consumer);

 private:
  bool records_announced_ = false;
};
