/*
 * Appends JSON text to a string the caller owns, without checking nesting: callers must pair each
 * begin with its end and give a key before each value inside an object. Commas come from one flag,
 * first_. Every value writer and every opener calls separate(), which writes a comma unless first_
 * is set. Openers and key() set the flag and closers clear it, so the next sibling gets its comma.
 */
#include "web/json_writer.h"

#include <cmath>
#include <cstdio>

namespace {

// Room for any double printed with up to 17 decimals.
constexpr std::size_t kNumberBuffer = 400;
constexpr int kMaxDecimals = 17;

}  // namespace

void json_writer::separate() {
  // For example, in [1,2] begin_array leaves first_ true, so 1 gets no comma; 2 finds it false and
  // gets one.
  if (!first_) out_ += ',';
  first_ = false;
}

void json_writer::begin_object() {
  separate();
  out_ += '{';
  first_ = true;
}

void json_writer::end_object() {
  out_ += '}';
  first_ = false;
}

void json_writer::begin_array() {
  separate();
  out_ += '[';
  first_ = true;
}

void json_writer::end_array() {
  out_ += ']';
  first_ = false;
}

void json_writer::key(std::string_view name) {
  string(name);
  out_ += ':';
  // string() has just cleared the flag, so it is set again here; otherwise the value after the
  // colon would be given a comma.
  first_ = true;
}

void json_writer::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

void json_writer::string(std::string_view text) {
  separate();
  out_ += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Callsigns come off the air: anything but printable ASCII is escaped.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
      out_ += escaped;
    } else {
      out_ += c;
    }
  }
  out_ += '"';
}

void json_writer::integer(std::int64_t value) {
  separate();
  out_ += std::to_string(value);
}

void json_writer::unsigned_integer(std::uint64_t value) {
  separate();
  out_ += std::to_string(value);
}

void json_writer::number(double value, int decimals) {
  separate();
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  if (decimals < 0) decimals = 0;
  // Out-of-range requests are clamped rather than refused: 20 becomes 17 and -1 becomes 0.
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  char text[kNumberBuffer];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // A failed or empty conversion appends nothing, though separate() has already written any comma.
  if (length > 0) out_.append(text, static_cast<std::size_t>(length));
}
