/*
 * Builds the table of Leaflet files to serve by looking up a fixed list of relative names under
 * one directory. Each file found is stored under its URL path with its content type; a file that
 * cannot be read is left out of the table.
 */
#include "web/leaflet_files.h"

#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "base/file_read.h"

namespace {

struct leaflet_file {
  const char* name;
  const char* content_type;
};

// The files the library itself loads: its script, style sheet and the images the
// style sheet names.
constexpr std::array kLeafletFiles{
    leaflet_file{"leaflet.js", "text/javascript; charset=utf-8"},
    leaflet_file{"leaflet.css", "text/css; charset=utf-8"},
    leaflet_file{"images/layers.png", "image/png"},
    leaflet_file{"images/layers-2x.png", "image/png"},
    leaflet_file{"images/marker-icon.png", "image/png"},
    leaflet_file{"images/marker-icon-2x.png", "image/png"},
    leaflet_file{"images/marker-shadow.png", "image/png"},
};

// Moves the bytes into `bytes` only on success, so a failed read leaves it as it was.
bool read_file(const std::string& path, std::string& bytes) {
  std::optional<std::string> content = read_whole_file(path);
  if (!content) return false;
  bytes = std::move(*content);
  return true;
}

}  // namespace

// For example, "images/layers.png" is read from directory + "/images/layers.png" and keyed
// "/leaflet/images/layers.png".
served_files load_leaflet_files(const std::string& directory) {
  served_files files;
  for (const leaflet_file& file : kLeafletFiles) {
    served_file served;
    // The type points at a string literal in kLeafletFiles, so the string_view in the map stays
    // valid.
    served.content_type = file.content_type;
    if (read_file(directory + "/" + file.name, served.bytes)) {
      files.emplace(std::string(kLeafletUrlPrefix) + file.name, std::move(served));
    }
  }
  return files;
}
