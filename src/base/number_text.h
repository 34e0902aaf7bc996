#pragma once
// Numbers written as text without printf, for the lines written for every frame.
// Each writer puts exactly the characters the named printf conversion gives (in
// the "C" locale) at `out` and returns the end of what it wrote; the caller
// provides the room stated for each.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Room that every writer below needs at most, beyond what put_fixed may need for
// very large values (see there).
inline constexpr std::size_t kNumberTextRoom = 24;

// "%06X": at least six upper-case hexadecimal digits, zero-padded.
char* put_hex6(char* out, std::uint32_t value);
// "%llX": upper-case hexadecimal digits, no padding.
char* put_hex(char* out, std::uint64_t value);
// "%u".
char* put_unsigned(char* out, unsigned value);
// "%d".
char* put_int(char* out, int value);
// "%1.<precision>f" of a double: the correctly rounded decimal digits (ties to
// even on the exact binary value, as printf rounds), "-0.0..." for negative
// values that round to zero, "nan", "-nan", "inf", "-inf" as printf writes them.
// Needs room for the integer digits plus precision + 2 characters; `end` bounds
// the writing, and nothing is written (out is returned) when it would not fit.
char* put_fixed(char* out, char* end, double value, int precision);
// The characters of `text`. Inline, so that texts of known length are copied
// without a call.
inline char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}
