#pragma once
// Reading a whole file into memory, with plain system calls.

#include <optional>
#include <string>

// The file's bytes, or nothing when it cannot be opened or read to its end.
std::optional<std::string> read_whole_file(const std::string& path);
