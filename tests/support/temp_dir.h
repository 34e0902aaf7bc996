#pragma once
// A temporary directory that is removed with everything in it when the object
// goes away, with small helpers for the files that tests write and read there.

#include <string>
#include <string_view>

namespace support {

class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  // Absolute path of the directory (no trailing '/').
  const std::string& path() const { return path_; }
  // Absolute path of `name` inside the directory.
  std::string file(std::string_view name) const;

  // Writes (replaces) the file `name` with exactly `content`.
  void write_file(std::string_view name, std::string_view content) const;
  // Contents of the file `name`, or an empty text when it cannot be read.
  std::string read_file(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
};

// Contents of the file at `path`, or an empty text when it cannot be read.
std::string read_whole_file(const std::string& path);

}  // namespace support
