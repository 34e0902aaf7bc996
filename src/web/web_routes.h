#pragma once
// What the HTTP server serves: the page's files, Leaflet's files and the data.
// Every other path is 404.

#include <string_view>

#include "web/http_server.h"
#include "web/leaflet_files.h"

http_reply route_request(std::string_view path, const served_files& leaflet);
