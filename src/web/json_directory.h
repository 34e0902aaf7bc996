#pragma once
// The JSON folder (json_dir) that map front-ends and graphing tools read: every
// file is written whole beside its place and renamed into it, so that a reader
// sees the old file or the new one, never a part.

#include <string>
#include <string_view>

class json_directory {
 public:
  explicit json_directory(std::string folder) : folder_(std::move(folder)) {}

  // Replaces `name` in the folder with `text`. A failure is logged at the error
  // level ("Unable to write JSON file %s"), then not again until a write has
  // worked in between.
  void write(std::string_view name, std::string_view text);

 private:
  std::string folder_;
  bool failing_ = false;
};
