/*
 * Creates a uniquely named directory under the system temporary directory with mkdtemp and keeps
 * its path; each file helper joins a name onto that path, and the destructor deletes the whole
 * tree. Reading goes through read_whole_file.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace support {

temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "beastfeed-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp fills in the trailing XXXXXX in place, so the pattern is copied into a writable,
  // NUL-terminated buffer; on failure the constructor throws and no directory exists.
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::string temp_dir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void temp_dir::write_file(std::string_view name, std::string_view content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream state is checked after the write, so a file that could not be opened or fully
  // written throws.
  if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string temp_dir::read_file(std::string_view name) const { return read_whole_file(file(name)); }

bool temp_dir::exists(std::string_view name) const {
  std::error_code ignored;
  return std::filesystem::exists(file(name), ignored);
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace support
