#pragma once
// Conversions of configuration value texts: integers, booleans and paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "0x"/"0X" and hexadecimal digits, or an optional "-" and decimal digits, using up
// the whole text. An empty text and a bare "0x" give 0; a bare "-" is no number.
// None when the text has any other form or its value does not fit in a signed
// 32-bit integer.
std::optional<std::int32_t> parse_config_integer(std::string_view text);

// "0", "no", "false" give 0; "1", "yes", "true" give 1 (letter case ignored);
// anything else gives none.
std::optional<std::int32_t> parse_config_boolean(std::string_view text);

// Relative values are taken from the working directory ("./" is put in front),
// then the path is tidied: runs of "/" become one and "." components followed by
// "/" are dropped. Everything else, "..", a final "." and a trailing "/" included,
// is kept as written. "beast.log" stays "beast.log"; "/var/log//x" becomes "/var/log/x".
std::string resolve_config_path(std::string_view value);

// ASCII letter case is ignored (configuration names and boolean words).
bool equal_ignoring_case(std::string_view a, std::string_view b);
