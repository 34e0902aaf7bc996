// The validation pass: every option of the table takes its value from the file
// or from its default, is checked by its kind and bounds, and fills its
// configuration value.

#include "base/config.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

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

bool report_invalid(const option_def& option) {
  log_printf(log_level::error, "Config error: parameter <%s> is invalid!", option.name);
  return false;
}

bool validate_integer(const option_def& option, const char* text) {
  const std::optional<std::int32_t> value =
      text != nullptr ? parse_config_integer(text) : std::nullopt;
  if (!value) return report_invalid(option);
  if (below_min(option, *value)) {
    log_printf(log_level::error, "Config error: parameter <%s> must be greater then %d!",
               option.name, option.min);
    return false;
  }
  if (above_max(option, *value)) {
    log_printf(log_level::error, "Config error: parameter <%s> must be less then %d!", option.name,
               option.max);
    return false;
  }
  values.*option.number_target = *value;
  return true;
}

bool validate_boolean(const option_def& option, const char* text) {
  const std::optional<std::int32_t> value =
      text != nullptr ? parse_config_boolean(text) : std::nullopt;
  if (!value) return report_invalid(option);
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
    return false;
  }
  if (above_max(option, static_cast<std::int64_t>(length))) {
    log_printf(log_level::error, "Config error: parameter <%s> must be less then %d characters!",
               option.name, option.max);
    return false;
  }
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
    return false;
  }
  switch (option.kind) {
    case option_kind::integer:
      return validate_integer(option, text);
    case option_kind::boolean:
      return validate_boolean(option, text);
    case option_kind::string:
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
  for (const option_def& option : option_table()) {
    if (!validate_option(option)) return false;
  }
  return true;
}

void config_clear() {
  config_entries_release();
  values = {};
}
