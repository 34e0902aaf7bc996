#pragma once
// The line that follows each configuration message and says what to do: the
// file and line, the value as written and what would be accepted, or, for a key
// the file leaves out, what to write. The messages themselves stay as they are
// (scripts may match them); these lines only add to them.

#include <string>
#include <string_view>

#include "base/config_options.h"
#include "base/log.h"

// What the option accepts, e.g. "a whole number from 1024 to 65535".
std::string accepted_values(const option_def& option);

// `file line 12: sbs_port = "31003 # mine": <reason>` at `level`; the reason is
// what the option accepts unless the value holds a comment.
void advise_value(log_level level, const option_def& option, const char* value);
// The same line with the reason given.
void advise_value_because(log_level level, const option_def& option, const char* value,
                          const std::string& reason);
// `file: home_lat is missing from the file; add a line such as "home_lat = 52.2297" (...)`.
std::string missing_key_advice(const option_def& option);
// The same for the option of this name (which must be in the table).
std::string missing_key_advice_for(const char* name);

// Every key of the file that names no option, at the warning level, with the
// key it probably means where one is near. Start-up goes on.
void warn_unknown_keys();

// The folder a configuration file was looked for in, and where the example is.
std::string missing_file_advice(const char* path);

// The key of the option table nearest to `key` (at most two edits, or two
// neighbouring letters swapped); empty when none is that near.
std::string nearest_option_name(std::string_view key);
