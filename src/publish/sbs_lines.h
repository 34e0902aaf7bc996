#pragma once
// The SBS-1 (BaseStation) lines of the decoders, appended to the queue `out` that
// the SBS-1 server drains.
//
// Every line has 22 comma-separated fields; `time_text` (date,time) fills both the
// generated and the logged date and time, so it appears twice.

#include <cstdint>

#include "base/byte_queue.h"

// Row 1: all-call reply, address only.
void sbs_append_all_call(byte_queue& out, std::uint32_t address, const char* time_text);
// Row 2: identification, callsign as decoded (eight characters, blanks kept).
void sbs_append_identification(byte_queue& out, std::uint32_t address, const char* time_text,
                               const char* callsign);
// Row 3: airborne or surface position; altitude_text may be empty.
void sbs_append_position(byte_queue& out, std::uint32_t address, const char* time_text,
                         const char* altitude_text, float lat, float lon);
// Row 4: velocity; the vertical rate is always a whole number of feet per minute.
void sbs_append_velocity(byte_queue& out, std::uint32_t address, const char* time_text,
                         double speed, double track, int vertical_rate);
// Row 5: altitude reply.
void sbs_append_altitude(byte_queue& out, std::uint32_t address, const char* time_text,
                         int altitude);
