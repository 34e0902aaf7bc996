#pragma once
// The range outline survives a restart in a small text file in the working
// directory, replaced atomically (written beside it, then renamed over it), so a
// stop in the middle of writing leaves the previous file whole.

#include <string>

#include "web/range_outline.h"

inline constexpr char kRangeFileName[] = "beastfeed-range.txt";

// Reads the file into `outline`; false (outline unchanged) when it is missing or
// not a range file.
bool load_range_file(const std::string& path, range_outline& outline);
// Writes the outline; false when the file cannot be written or renamed.
bool save_range_file(const std::string& path, const range_outline& outline);
