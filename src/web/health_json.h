#pragma once
// /health: the health report as JSON, for a person, a cron job or a monitoring
// system. The HTTP status says the verdict (200 healthy, 503 not).

#include <string>

#include "base/health.h"

inline constexpr unsigned kStatusHealthy = 200;
inline constexpr unsigned kStatusUnhealthy = 503;

// {"healthy":true,"problems":[],"receiver":{"bytes_last_minute":…,
//  "frames_last_minute":…,"seconds_since_frame":…,"seconds_running":…,
//  "feed":{"address":…,"connected":…,"reason":…}},"uploads":{"configured":…,…},
//  "outputs":{"sbs":{"clients":…}}}. "outputs" holds one member per output server
// that is on; "feed" is there for a network feed only; times of things that never
// happened are left out.
std::string render_health_json(const health_report& health);
