#include "web/json_directory.h"

#include "base/file_replace.h"
#include "base/log.h"

void json_directory::write(std::string_view name, std::string_view text) {
  std::string path = folder_;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  if (replace_file(path, text)) {
    failing_ = false;
    return;
  }
  // One message for a folder that went missing, not one per second.
  if (!failing_) log_printf(log_level::error, "Unable to write JSON file %s", path.c_str());
  failing_ = true;
}
