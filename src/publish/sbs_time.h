#pragma once
// The SBS-1 date and time text "%Y/%m/%d,%H:%M:%S.000" of the current second.

#include <cstddef>

inline constexpr std::size_t kSbsTimeTextSize = 25;

// Local time of clock_now(), formatted; cached per second.
const char* sbs_time_text();
