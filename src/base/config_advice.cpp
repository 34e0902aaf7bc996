/*
 * Builds the readable advice that goes with configuration errors and warnings. A message names the
 * file and, when known, the key's line, and quotes the value printably. It says what the option
 * accepts, from its kind and bounds in the option table. A key that matches no option is warned
 * about, with the nearest option name if it is within two edits. A missing file is explained with
 * the folder searched and where the example lies.
 */
#include "base/config_advice.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/config.h"
#include "base/config_entries.h"
#include "base/config_parse.h"
#include "base/safe_text.h"

namespace {

// A key this many edits from an option's name (or with two neighbouring letters
// swapped, which counts as one) is taken for a typing slip of that name.
constexpr std::size_t kMostEditsOfASlip = 2;

// Where the example configuration is: the package installs it with its
// documentation; a binary run from anywhere else is a build of the source tree.
constexpr char kPackagedBinaryFolder[] = "/usr/bin/";
constexpr char kPackagedExample[] = "/usr/share/doc/beastfeed/examples/beast.cfg.example";
constexpr char kSourceExample[] = "beast.cfg.example from the source tree";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits (insertions, deletions, replacements, swaps of neighbours) from a to b,
// letter case ignored.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j], stored row by row, is the edit count between the first i letters of a and the first j
  // letters of b.
  const std::size_t rows = a.size() + 1;
  const std::size_t cols = b.size() + 1;
  std::vector<std::size_t> d(rows * cols);
  const auto at = [cols, &d](std::size_t i, std::size_t j) -> std::size_t& {
    return d[i * cols + j];
  };
  // Turning i letters into none takes i deletions, and turning none into j letters takes j
  // insertions.
  for (std::size_t i = 0; i < rows; ++i) at(i, 0) = i;
  for (std::size_t j = 0; j < cols; ++j) at(0, j) = j;
  for (std::size_t i = 1; i < rows; ++i) {
    for (std::size_t j = 1; j < cols; ++j) {
      const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      // A swap of neighbours: with a = "ab" and b = "ba", replacements give d[2][2] = 2, but this
      // step gives d[0][0] + 1 = 1.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(rows - 1, cols - 1);
}

// A key that differs from an option's name only in letter case counts as known.
bool names_an_option(const char* key) {
  const auto options = option_table();
  return std::any_of(options.begin(), options.end(), [key](const option_def& option) {
    return equal_ignoring_case(option.name, key);
  });
}

// A value written on a line, as the file has it (bytes a terminal would take for
// control sequences written out).
std::string quoted(const char* value) {
  return "\"" + printable_text(value != nullptr ? value : "") + "\"";
}

// Falls back to the file name alone when config_line gives no positive line for the key.
std::string where(const char* name) {
  const std::string file = printable_text(config_file_name());
  const int line = config_line(name);
  return line > 0 ? file + " line " + std::to_string(line) : file;
}

// An example line for a key the file leaves out.
std::string example_line(const option_def& option) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kExamples{{
      {"home_lat", "home_lat = 52.2297"},
      {"home_lon", "home_lon = 21.0122"},
      {"baudrate", "baudrate = 3000000"},
  }};
  for (const auto& [name, example] : kExamples) {
    if (name == option.name) return std::string(example);
  }
  // Only the three keys above get a sample value; any other option is shown as its name and " ="
  // with nothing after it.
  return std::string(option.name) + " =";
}

// Reads the /proc/self/exe link, so if that fails the binary counts as not packaged and the
// source-tree text is given.
bool is_packaged_binary() {
  std::error_code error;
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
  return !error && binary.string().starts_with(kPackagedBinaryFolder);
}

}  // namespace

std::string accepted_values(const option_def& option) {
  const std::string min = std::to_string(option.min);
  const std::string max = std::to_string(option.max);
  switch (option.kind) {
    case option_kind::integer:
      return "a whole number from " + min + " to " + max;
    case option_kind::boolean:
      return "yes or no";
    case option_kind::string:
      if (option.min > 0) return "nothing, or from " + min + " to " + max + " characters";
      return "at most " + max + " characters";
    case option_kind::coordinate:
      return "decimal degrees with a point, such as 52.2297 (south and west below 0), from " +
             min + " to " + max + " characters";
    case option_kind::path:
      return "a path of at most " + max + " characters";
  }
  return {};
}

void advise_value_because(log_level level, const option_def& option, const char* value,
                          const std::string& reason) {
  log_printf(level, "%s: %s = %s: %s", where(option.name).c_str(), option.name,
             quoted(value).c_str(), reason.c_str());
}

void advise_value(log_level level, const option_def& option, const char* value) {
  // A '#' in the value suggests that a trailing comment was read as part of it, so that is said
  // instead of the accepted values. For example, "baudrate = 3000000 # fast" gets the comment
  // advice.
  const bool has_comment = value != nullptr && std::strchr(value, '#') != nullptr;
  advise_value_because(level, option, value,
                       has_comment ? "a comment may only start a line" : accepted_values(option));
}

std::string missing_key_advice(const option_def& option) {
  return printable_text(config_file_name()) + ": " + option.name +
         " is missing from the file; add a line such as \"" + example_line(option) + "\" (" +
         accepted_values(option) + ")";
}

std::string missing_key_advice_for(const char* name) {
  for (const option_def& option : option_table()) {
    if (equal_ignoring_case(option.name, name)) return missing_key_advice(option);
  }
  return {};
}

std::string nearest_option_name(std::string_view key) {
  std::string nearest;
  // Starting one above the limit lets only names within two edits qualify. On a tie the earlier
  // option in the table wins, since only a strictly smaller count replaces it.
  std::size_t nearest_edits = kMostEditsOfASlip + 1;
  for (const option_def& option : option_table()) {
    const std::size_t edits = edit_distance(key, option.name);
    if (edits < nearest_edits) {
      nearest = option.name;
      nearest_edits = edits;
    }
  }
  return nearest;
}

void warn_unknown_keys() {
  config_for_each_entry([](const char* name, int line) {
    // A key like "home_lta" is one swap from "home_lat", so its warning ends with "did you mean
    // `home_lat`?".
    if (names_an_option(name)) return;
    const std::string file = printable_text(config_file_name());
    const std::string key = printable_text(name);
    const std::string near = nearest_option_name(name);
    const std::string hint = near.empty() ? std::string() : "; did you mean `" + near + "`?";
    log_printf(log_level::warning, "Config: %s line %d: unknown key %s is ignored%s",
               file.c_str(), line, key.c_str(), hint.c_str());
  });
}

std::string missing_file_advice(const char* path) {
  // errno is saved first, because the path and filesystem calls below may change it before
  // strerror reads it.
  const int error = errno;
  std::error_code ignored;
  // The error code is ignored: if absolute() fails, the folder shown is empty, but the advice is
  // still built.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  const std::string folder = absolute.parent_path().string();
  const std::string example = is_packaged_binary() ? kPackagedExample : kSourceExample;
  return printable_text(path) + ": " + std::strerror(error) + " (looked for in " +
         printable_text(folder) + "); copy the example " + example +
         " there and set home_lat, home_lon and baudrate";
}
