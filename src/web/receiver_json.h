#pragma once
// receiver.json: what a map front-end reads first to learn how to read the rest
// of the data: the version, how often aircraft.json changes, how many history
// files there are and where the receiver stands.

#include <cstddef>
#include <optional>
#include <string>

#include "base/geo_point.h"

// aircraft.json is renewed this often, in milliseconds; front-ends poll at this pace.
inline constexpr int kAircraftRefreshMs = 1000;

// {"version":"beastfeed 1.0.0","refresh":1000,"history":N,"lat":…,"lon":…}; the
// position is left out without a home location.
std::string render_receiver_json(std::size_t history_files, const std::optional<geo_point>& home);
