// The validation pass: every option of the table takes its value from the file
// or from its default, is checked by its kind and bounds, and fills its
// configuration value.

#include "base/config.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "base/config_advice.h"
#include "base/config_entries.h"
#include "base/config_options.h"
#include "base/config_parse.h"
#include "base/log.h"

namespace {

config_values values;

bool below_min(const option_def& option, std::int64_t value) {
  return option.min != kNoBound && value < option.min;
}

bool above_max(const option_def& option, std::int64_t value) {
  return option.max != kNoBound && value > option.max;
}

// Each message is followed by the line that says what to do.
bool refuse(const option_def& option, const char* text) {
  try {
    if (config_has(option.name)) {
      advise_value(log_level::error, option, text);
    } else {
      log_write(log_level::error, missing_key_advice(option).c_str());
    }
  } catch (const std::bad_alloc&) {
  }
  return false;
}

bool report_invalid(const option_def& option, const char* text) {
  log_printf(log_level::error, "Config error: parameter <%s> is invalid!", option.name);
  return refuse(option, text);
}

// A coordinate counts by its leading number (see settings_from_config); text
// after it, or none at all, is most likely a slip ("52,2297", "N52.2297") that
// would put home elsewhere, so the value that will be used is told.
void check_coordinate_number(const option_def& option, const char* text) {
  char* end = nullptr;
  const float value = std::strtof(text, &end);
  if (end != text && *end == '\0') return;
  log_printf(log_level::warning,
             "Config: parameter <%s> is not wholly a number; %1.6f will be used", option.name,
             static_cast<double>(value));
  try {
    advise_value(log_level::warning, option, text);
  } catch (const std::bad_alloc&) {
  }
}

bool validate_integer(const option_def& option, const char* text) {
  // An optional number without a default, left out of the file, stays 0.
  if (text == nullptr && !config_has(option.name)) return true;
  const std::optional<std::int32_t> value =
      text != nullptr ? parse_config_integer(text) : std::nullopt;
  if (!value) return report_invalid(option, text);
  if (below_min(option, *value)) {
    log_printf(log_level::error, "Config error: parameter <%s> must be greater then %d!",
               option.name, option.min);
    return refuse(option, text);
  }
  if (above_max(option, *value)) {
    log_printf(log_level::error, "Config error: parameter <%s> must be less then %d!", option.name,
               option.max);
    return refuse(option, text);
  }
  values.*option.number_target = *value;
  return true;
}

bool validate_boolean(const option_def& option, const char* text) {
  const std::optional<std::int32_t> value =
      text != nullptr ? parse_config_boolean(text) : std::nullopt;
  if (!value) return report_invalid(option, text);
  values.*option.number_target = *value;
  return true;
}

bool validate_string(const option_def& option, const char* text) {
  values.*option.text_target = nullptr;
  if (text == nullptr) return true;
  const std::size_t length = std::strlen(text);
  if (below_min(option, static_cast<std::int64_t>(length))) {
    log_printf(log_level::error, "Config error: parameter <%s> must be greater then %d characters!",
               option.name, option.min);
    return refuse(option, text);
  }
  if (above_max(option, static_cast<std::int64_t>(length))) {
    log_printf(log_level::error, "Config error: parameter <%s> must be less then %d characters!",
               option.name, option.max);
    return refuse(option, text);
  }
  if (option.kind == option_kind::coordinate) check_coordinate_number(option, text);
  values.*option.text_target = text;
  return true;
}

// The resolved path replaces the entry's value, so that the value refers to a
// text the entry list owns.
bool validate_path(const option_def& option, const char* text) {
  values.*option.text_target = nullptr;
  if (text == nullptr) return true;
  try {
    const std::string resolved = resolve_config_path(text);
    if (above_max(option, static_cast<std::int64_t>(resolved.size()))) {
      log_printf(log_level::error,
                 "Config error: parameter <%s> is invalid. Resulting path must be less then %d "
                 "characters!",
                 option.name, option.max);
      return false;
    }
    if (config_set(option.name, resolved.c_str())) {
      values.*option.text_target = config_get(option.name, nullptr);
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  log_printf(log_level::error, "Config error: memory allocation error when parsing parameter <%s>!",
             option.name);
  return false;
}

bool validate_option(const option_def& option) {
  const char* text =
      config_has(option.name) ? config_get(option.name, nullptr) : option.default_text;
  if (text == nullptr && option.mandatory) {
    log_printf(log_level::error, "Config: mandatory parameter <%s> is missing!", option.name);
    return refuse(option, text);
  }
  switch (option.kind) {
    case option_kind::integer:
      return validate_integer(option, text);
    case option_kind::boolean:
      return validate_boolean(option, text);
    case option_kind::string:
    case option_kind::coordinate:
      return validate_string(option, text);
    case option_kind::path:
      return validate_path(option, text);
  }
  return false;
}

}  // namespace

const config_values& config() { return values; }
config_values& config_for_tests() { return values; }

bool config_validate() {
  try {
    warn_unknown_keys();
  } catch (const std::bad_alloc&) {
  }
  for (const option_def& option : option_table()) {
    if (!validate_option(option)) return false;
  }
  return true;
}

void config_clear() {
  config_entries_release();
  values = {};
}
