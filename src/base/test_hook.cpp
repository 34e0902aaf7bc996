/*
 * Reads a test interval from the environment; only a whole decimal string with a positive value
 * counts.
 */
#include "base/test_hook.h"

#include <cstdlib>

std::optional<long> test_hook_number(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number <= 0) return std::nullopt;
  return number;
}
