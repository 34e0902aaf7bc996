// The load pass: beast.cfg becomes an ordered list of name/value entries, without
// knowing any option.

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/config.h"
#include "base/config_advice.h"
#include "base/config_entries.h"
#include "base/log.h"

namespace {

// The line buffer has 4,096 bytes; a line may keep this many characters.
constexpr std::size_t kConfigLineLimit = 4094;

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

enum class line_read { text, end_of_file, too_long };

// Reads one line without its newline (and without a carriage return right before
// it). A line longer than the limit is read to its end and reported as too long.
line_read config_read_line(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::getc(file);
  if (c == EOF) return line_read::end_of_file;
  bool too_long = false;
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    if (line.size() == kConfigLineLimit) too_long = true;
    if (!too_long) line.push_back(static_cast<char>(c));
  }
  if (too_long) return line_read::too_long;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line_read::text;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skip_blanks(std::string_view& text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
}

void trim_trailing_blanks(std::string_view& text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
}

enum class line_outcome { stored, skipped, invalid, out_of_memory };

// Stores a copy of the entry; the value is none when the line had no value.
line_outcome store_entry(std::string_view name, std::optional<std::string_view> value,
                         int line) {
  try {
    const std::string name_text(name);
    const std::optional<std::string> value_text =
        value ? std::optional<std::string>(*value) : std::nullopt;
    const bool added =
        config_add_line(name_text.c_str(), value_text ? value_text->c_str() : nullptr, line);
    return added ? line_outcome::stored : line_outcome::out_of_memory;
  } catch (const std::bad_alloc&) {
    return line_outcome::out_of_memory;
  }
}

// name, name =, name = value: blanks around "=" are optional; the value runs to the
// end of the line less its trailing blanks. "#" starts a comment only as the first
// character of a line.
line_outcome parse_line(std::string_view line, int line_number) {
  skip_blanks(line);
  if (line.empty() || line.front() == '#') return line_outcome::skipped;

  std::size_t name_end = 0;
  while (name_end < line.size() && !is_blank(line[name_end]) && line[name_end] != '=') ++name_end;
  const std::string_view name = line.substr(0, name_end);
  std::string_view rest = line.substr(name_end);

  skip_blanks(rest);
  if (rest.empty()) return store_entry(name, std::nullopt, line_number);
  if (rest.front() != '=') return line_outcome::invalid;
  rest.remove_prefix(1);
  skip_blanks(rest);
  if (rest.empty()) return store_entry(name, std::nullopt, line_number);
  trim_trailing_blanks(rest);
  return store_entry(name, rest, line_number);
}

// The message and, after it, the folder searched and where the example is.
void report_unopened(const char* path) {
  const int error = errno;
  log_printf(log_level::error, "Config: failed to open configuration file %s!", path ? path : "");
  try {
    errno = error;
    log_write(log_level::error, missing_file_advice(path != nullptr ? path : "").c_str());
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

bool config_load(const char* path) {
  file_handle file(path != nullptr ? std::fopen(path, "r") : nullptr);
  if (!file) {
    report_unopened(path);
    return false;
  }
  config_set_file_name(path);
  std::string line;
  line.reserve(kConfigLineLimit + 1);
  int line_number = 0;
  for (;;) {
    const line_read got = config_read_line(file.get(), line);
    if (got == line_read::end_of_file) break;
    ++line_number;
    if (got == line_read::too_long) {
      log_printf(log_level::error, "Config: line %d is too long, skipped!", line_number);
      continue;
    }
    switch (parse_line(line, line_number)) {
      case line_outcome::stored:
      case line_outcome::skipped:
        break;
      case line_outcome::invalid:
        log_printf(log_level::error,
                   "Config: line %d is invalid, insert '=' between name and value!", line_number);
        break;
      case line_outcome::out_of_memory:
        log_printf(log_level::error, "Config: memory allocation error at line %d!", line_number);
        file.reset();
        config_clear();
        return false;
    }
  }
  // A file that opens but cannot be read (a directory, an I/O error) is as
  // unreadable as one that does not open: nothing half-read is kept.
  if (std::ferror(file.get()) != 0) {
    log_printf(log_level::error, "Config: failed to open configuration file %s!", path);
    file.reset();
    config_clear();
    return false;
  }
  return true;
}
