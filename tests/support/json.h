#pragma once
// A strict JSON reader for tests: whatever a client of the web data would parse.
// Text that is not exactly one valid JSON value gives none.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

struct json_value {
  enum class kind { null, boolean, number, string, array, object };
  kind type = kind::null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<json_value> items;
  std::map<std::string, json_value> members;

  bool has(const std::string& name) const { return members.count(name) != 0; }
  // The member, or a null value when absent.
  const json_value& operator[](const std::string& name) const;
};

std::optional<json_value> parse_json(std::string_view text);

}  // namespace support
