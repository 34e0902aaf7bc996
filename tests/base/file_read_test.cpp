/*
 * Checks that read_whole_file returns every byte of files written into a temporary folder, whether
 * empty, short or tens of kilobytes long, and returns nullopt for a missing path or a directory.
 */
#include "base/file_read.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(read_whole_file, gives_every_byte_of_files_of_any_size) {
  support::temp_dir dir;
  std::string large;  // several pieces of a read, NUL bytes and all
  // Byte values 0 to 250 repeat until the text reaches 40,000 bytes.
  for (int i = 0; large.size() < 40'000; ++i) large += static_cast<char>(i % 251);
  for (const std::string& content : {std::string(), std::string("a\nb"), large}) {
    dir.write_file("file", content);
    EXPECT_EQ(read_whole_file(dir.file("file")), content) << content.size();
  }
}

TEST(read_whole_file, gives_nothing_for_a_missing_file_or_a_directory) {
  support::temp_dir dir;
  EXPECT_EQ(read_whole_file(dir.file("missing")), std::nullopt);
  EXPECT_EQ(read_whole_file(dir.path()), std::nullopt);
}

}  // namespace
