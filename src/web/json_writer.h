#pragma once
// Appending JSON text to a string: the members and values the web data need,
// with strings escaped and numbers in the C locale's plain decimal form.

#include <cstdint>
#include <string>
#include <string_view>

class json_writer {
 public:
  explicit json_writer(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member name inside an object; the value follows.
  void key(std::string_view name);

  void string(std::string_view text);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void boolean(bool value);
  // A number with this many decimals; a value that is not finite becomes null,
  // which keeps the text valid JSON.
  void number(double value, int decimals);

 private:
  // Writes the comma that separates this value from the previous one.
  void separate();

  std::string& out_;
  bool first_ = true;  // no value yet at the current nesting level
};
