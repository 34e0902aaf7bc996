#pragma once
// The map library the page uses, read once at start from the files the Debian
// package libjs-leaflet installs, and served under /leaflet/. Without the package
// the page still works, without its map.

#include <map>
#include <string>
#include <string_view>

// Where libjs-leaflet installs the library.
inline constexpr char kLeafletDirectory[] = "/usr/share/javascript/leaflet";
// The URL path under which its files are served.
inline constexpr std::string_view kLeafletUrlPrefix = "/leaflet/";

struct served_file {
  std::string_view content_type;
  std::string bytes;
};

// By URL path ("/leaflet/leaflet.js"). Only the fixed list of files the page
// needs is read; files that are missing are left out.
using served_files = std::map<std::string, served_file, std::less<>>;
served_files load_leaflet_files(const std::string& directory);
