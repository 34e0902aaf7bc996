#pragma once
// Replacing a file so that a reader never sees it half-written: the text goes to
// a temporary file beside it, which is then renamed over it.

#include <string>
#include <string_view>

// Appended to the file's name for the temporary file.
inline constexpr char kReplacementSuffix[] = ".tmp";

// Writes `text` to path + kReplacementSuffix and renames that over `path`. False
// when any step fails; the temporary file is then removed and `path` is left as
// it was.
bool replace_file(const std::string& path, std::string_view text);
