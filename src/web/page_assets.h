#pragma once
// The web page's own files (HTML, script, style sheet), compiled into the binary
// from src/web/assets.

#include <span>
#include <string_view>

struct page_asset {
  std::string_view name;   // file name, e.g. "map.js"
  std::string_view bytes;  // the file's contents
};

std::span<const page_asset> page_assets();
