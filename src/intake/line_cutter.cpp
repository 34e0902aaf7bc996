#include "intake/line_cutter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/log.h"
#include "base/safe_text.h"
#include "base/stats.h"
#include "intake/record_scan.h"
#include "modes/frame_evidence.h"
#include "modes/frames.h"

namespace {

constexpr char kPlainStart = '*';
constexpr char kStampedStart = '@';
constexpr char kLineEnd = ';';

bool is_start(char c) { return c == kPlainStart || c == kStampedStart; }
// Where a line or a record may begin.
bool is_any_start(char c) { return is_start(c) || c == kRecordStart; }

// What a byte means to the line scan; one table look-up per byte.
enum class byte_class : std::uint8_t { other, hex_digit, line_end, start };

constexpr std::array<byte_class, 256> make_byte_classes() {
  std::array<byte_class, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[c] = byte_class::hex_digit;
  for (int c = 'A'; c <= 'F'; ++c) classes[c] = byte_class::hex_digit;
  for (int c = 'a'; c <= 'f'; ++c) classes[c] = byte_class::hex_digit;
  classes[static_cast<unsigned char>(kLineEnd)] = byte_class::line_end;
  classes[static_cast<unsigned char>(kPlainStart)] = byte_class::start;
  classes[static_cast<unsigned char>(kStampedStart)] = byte_class::start;
  classes[static_cast<unsigned char>(kRecordStart)] = byte_class::start;
  return classes;
}
constexpr std::array<byte_class, 256> kByteClasses = make_byte_classes();

byte_class class_of(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

bool all_hex(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (class_of(text[i]) != byte_class::hex_digit) return false;
  }
  return true;
}

// The kind of a line whose characters after the start were already judged.
frame_line_kind line_kind(char start, std::size_t length, bool hex_only) {
  const frame_line_kind kind = classify_frame_line(start, length);
  return hex_only ? kind : frame_line_kind::other;
}

// What the scan from a start character found.
enum class scan_result { complete, interrupted, unfinished };

struct scanned_line {
  scan_result result;
  std::size_t length;  // characters from the start character to what stopped the scan
  bool hex_only;       // every character after the start is a hexadecimal digit
};

// Eight bytes at once: a word whose bytes are all hexadecimal digits. Every byte
// below 0x80 gets its top bit set by each addition exactly when it reaches the
// added bound, and no addition carries into the next byte.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kTopBits = 0x80 * kEveryByte;

constexpr std::uint64_t reaches(std::uint64_t word, unsigned bound) {
  return word + (0x80 - bound) * kEveryByte;
}

constexpr bool all_hex_digits(std::uint64_t word) {
  if ((word & kTopBits) != 0) return false;
  const std::uint64_t digits = reaches(word, '0') & ~reaches(word, '9' + 1);
  const std::uint64_t lower = word | (0x20 * kEveryByte);  // 'A'-'F' as 'a'-'f'
  const std::uint64_t letters = reaches(lower, 'a') & ~reaches(lower, 'f' + 1);
  return ((digits | letters) & kTopBits) == kTopBits;
}

// Index of the first byte at or after `from` that is not a hexadecimal digit, or
// `count`.
std::size_t end_of_hex_run(const char* bytes, std::size_t from, std::size_t count) {
  std::size_t i = from;
  for (; i + sizeof(std::uint64_t) <= count; i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    if (!all_hex_digits(word)) break;
  }
  while (i < count && class_of(bytes[i]) == byte_class::hex_digit) ++i;
  return i;
}

scanned_line scan_line(const char* bytes, std::size_t count) {
  bool hex_only = true;
  std::size_t i = 1;
  for (;;) {
    // Frame lines are runs of digits, taken a word at a time.
    i = end_of_hex_run(bytes, i, count);
    if (i == count) return {scan_result::unfinished, count, false};
    const byte_class stop = class_of(bytes[i]);
    if (stop == byte_class::line_end) return {scan_result::complete, i, hex_only};
    if (stop == byte_class::start) return {scan_result::interrupted, i, false};
    // Any other byte spoils the line as a frame; the scan goes on to its end.
    hex_only = false;
    ++i;
  }
}

// Frames of one cut, added to the intake totals at its end.
struct cut_counts {
  std::size_t lines = 0;
  std::size_t records = 0;
  std::size_t mode_ac = 0;
  bool found_frames = false;
};

// Where the scan of the queue stands.
struct cursor {
  const char* bytes;
  std::size_t held;
  std::size_t front = 0;
  std::size_t left() const { return held - front; }
  const char* here() const { return bytes + front; }
};

enum class step { go_on, wait };

// Hands on a line: its frame, or its text NUL-terminated as unknown.
void dispatch_line(const char* line, std::size_t length, bool hex_only,
                   frame_consumer& consumer, cut_counts& counts) {
  std::size_t bytes = 0;
  switch (line_kind(line[0], length, hex_only)) {
    case frame_line_kind::short_frame:
      bytes = kShortFrameBytes;
      break;
    case frame_line_kind::long_frame:
      bytes = kLongFrameBytes;
      break;
    case frame_line_kind::other: {
      char text[kMaxLineLength + 1];
      std::memcpy(text, line, length);
      text[length] = '\0';
      consumer.take_unknown_line(std::string_view(text, length));
      return;
    }
  }
  // The consumer never touches the queue, so the frame's line is a view of it.
  std::optional<mode_s_frame> frame = parse_frame_line(std::string_view(line, length), bytes);
  if (frame && consumer.take_frame(*frame)) counts.found_frames = true;
}

}  // namespace

void log_unknown_line(std::string_view line) {
  if (!log_enabled(log_level::detail)) return;
  // The receiver's bytes up to a stray NUL, as "%s" of the line itself would
  // print them, but printable: a line feed or an escape in them cannot forge a
  // log line or reach a terminal.
  log_printf(log_level::detail, "UNK:   %s;\n", printable_text(line.data()).c_str());
}

void refuse_unknown_line(std::string_view line) {
  stats_count(classify_frame_line(line[0], line.size()) == frame_line_kind::other
                  ? stat_counter::lines_refused_unknown
                  : stat_counter::lines_refused_non_hex);
  log_unknown_line(line);
}

frame_line_kind classify_line(const char* line, std::size_t length) {
  if (length == 0) return frame_line_kind::other;
  return line_kind(line[0], length, all_hex(line + 1, length - 1));
}

std::optional<mode_s_frame> read_frame_line(std::string_view line) {
  switch (classify_line(line.data(), line.size())) {
    case frame_line_kind::short_frame:
      return parse_frame_line(line, kShortFrameBytes);
    case frame_line_kind::long_frame:
      return parse_frame_line(line, kLongFrameBytes);
    case frame_line_kind::other:
      break;
  }
  return std::nullopt;
}

namespace {

// One cut's steps, with the cutter's own state at hand.
class cut_run {
 public:
  cut_run(const char* bytes, std::size_t held, frame_consumer& consumer, bool& records_announced)
      : at_{bytes, held}, consumer_(consumer), records_announced_(records_announced) {}

  void run() {
    while (at_.left() > 0) {
      const char first = *at_.here();
      step next = step::go_on;
      if (first == kRecordStart) {
        next = take_record();
      } else if (is_start(first)) {
        next = take_line();
      } else {
        // None of the bytes before the next start can belong to a line or record.
        const char* const end = at_.bytes + at_.held;
        at_.front =
            static_cast<std::size_t>(std::find_if(at_.here() + 1, end, is_any_start) - at_.bytes);
      }
      if (next == step::wait) break;
    }
  }

  std::size_t consumed() const { return at_.front; }
  const cut_counts& counts() const { return counts_; }

 private:
  void dispatch_record(const beast_record& record) {
    if (record.kind == record_kind::mode_ac) {
      ++counts_.mode_ac;
      // Nothing checks a Mode A/C record: it is handed on only from a stream that
      // a sound frame record has proved to be a receiver's, so that noise on the
      // line does not become records for other programs.
      if (records_announced_) consumer_.take_mode_ac_record(record);
      return;
    }
    mode_s_frame frame = record_frame(record);
    ++counts_.records;
    // Judged from the record's syndrome only until binary records are announced,
    // so that the announcement comes before the frame's own messages.
    if (!records_announced_ && frame_as_received_is_evidence(frame)) {
      records_announced_ = true;
      counts_.found_frames = true;
      log_write(log_level::info, "Binary receiver records recognised");
    }
    if (consumer_.take_frame(frame)) counts_.found_frames = true;
  }

  step take_record() {
    const record_scan scan = scan_record(at_.here(), at_.left());
    if (scan.result == record_scan_result::unfinished) return step::wait;
    at_.front += scan.consumed;
    if (scan.result == record_scan_result::not_a_record) return step::go_on;
    dispatch_record(scan.record);
    return step::go_on;
  }

  step take_line() {
    if (at_.left() <= kLineWaitBytes) return step::wait;
    const scanned_line scanned = scan_line(at_.here(), at_.left());
    if (scanned.result == scan_result::interrupted) {
      at_.front += scanned.length;
      return step::go_on;
    }
    if (scanned.result == scan_result::unfinished) {
      // Held characters beyond the longest line can only end in a dropped line.
      if (scanned.length > kMaxLineLength) {
        at_.front = at_.held;
        return step::go_on;
      }
      return step::wait;
    }
    if (scanned.length <= kMaxLineLength) {
      dispatch_line(at_.here(), scanned.length, scanned.hex_only, consumer_, counts_);
      ++counts_.lines;
    }
    // The ';' stays in front and goes with the bytes before the next start.
    at_.front += scanned.length;
    return step::go_on;
  }

  cursor at_;
  frame_consumer& consumer_;
  bool& records_announced_;
  cut_counts counts_;
};

}  // namespace

cut_summary line_cutter::cut(byte_queue& queue, frame_consumer& consumer) {
  // The consumer never touches this queue, so lines and records are cut in place
  // behind a cursor and the queue is shortened once at the end.
  cut_run run(queue.data(), queue.length, consumer, records_announced_);
  run.run();
  byte_queue_consume(queue, nullptr, static_cast<std::uint32_t>(run.consumed()));
  const cut_counts& counts = run.counts();
  stats_count(stat_counter::lines_read, counts.lines);
  stats_count(stat_counter::binary_records, counts.records + counts.mode_ac);
  stats_count(stat_counter::mode_ac_records, counts.mode_ac);
  return {counts.lines + counts.records, counts.found_frames};
}
