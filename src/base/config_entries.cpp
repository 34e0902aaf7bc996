#include "base/config_entries.h"

#include <functional>
#include <list>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/config.h"
#include "base/config_parse.h"

namespace {

struct config_entry {
  std::string name;
  std::optional<std::string> value;  // none when the line had no value
  int line = 0;                      // its line in the file; 0 when set by the program
};

// A list, not a vector: configuration values keep pointing into the entries'
// texts, so entries must never move once stored.
std::list<config_entry> entries;
std::string file_name;

// The first entry with this name (letter case ignored), or null.
config_entry* find_entry(const char* name) {
  for (config_entry& entry : entries) {
    if (equal_ignoring_case(entry.name, name)) return &entry;
  }
  return nullptr;
}

std::optional<std::string> copy_of(const char* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

bool config_has(const char* name) { return find_entry(name) != nullptr; }

const char* config_get(const char* name, const char* fallback) {
  const config_entry* entry = find_entry(name);
  if (entry == nullptr) return fallback;
  return entry->value ? entry->value->c_str() : nullptr;
}

bool config_set(const char* name, const char* value) {
  config_entry* entry = find_entry(name);
  if (entry == nullptr) return config_add(name, value);
  try {
    entry->value = copy_of(value);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool config_add(const char* name, const char* value) { return config_add_line(name, value, 0); }

bool config_add_line(const char* name, const char* value, int line) {
  try {
    entries.push_back(config_entry{name, copy_of(value), line});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int config_line(const char* name) {
  const config_entry* entry = find_entry(name);
  return entry != nullptr ? entry->line : 0;
}

void config_for_each_entry(const std::function<void(const char* name, int line)>& visit) {
  for (const config_entry& entry : entries) visit(entry.name.c_str(), entry.line);
}

void config_set_file_name(const char* path) {
  try {
    file_name = path != nullptr ? path : "";
  } catch (const std::bad_alloc&) {
    file_name.clear();
  }
}

const char* config_file_name() { return file_name.c_str(); }

void config_entries_release() {
  entries.clear();
  file_name.clear();
}
