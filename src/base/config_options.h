#pragma once
// The option table: every key of beast.cfg with its kind, bounds, default and the
// configuration value it fills. The validation pass walks it in this order.

#include <cstdint>
#include <span>

#include "base/config.h"

// A coordinate is a string whose leading number is the value (see settings); a
// text that is not wholly a number is warned about.
enum class option_kind { integer, boolean, string, coordinate, path };

// A bound of this value is not checked.
inline constexpr std::int32_t kNoBound = -1;

struct option_def {
  const char* name;
  option_kind kind;
  bool mandatory;
  // Integer: bounds of the value. String: bounds of the length in bytes. Path: only
  // max, the length of the resolved path. Boolean: not consulted.
  std::int32_t min;
  std::int32_t max;
  const char* default_text;  // used when the file does not name the option; may be null
  // Exactly one of the two is set, by kind: integers and booleans fill a number,
  // strings and paths a text.
  std::int32_t config_values::*number_target;
  const char* config_values::*text_target;
};

std::span<const option_def> option_table();
