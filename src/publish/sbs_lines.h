#pragma once
// The SBS-1 (BaseStation) lines of the decoders, appended to sbs_queue().
//
// Every line has 22 comma-separated fields; `time_text` (date,time) fills both the
// generated and the logged date and time, so it appears twice.

#include <cstdint>

// Whether the lines below are written at all. The reader turns them off when no
// SBS-1 server runs: nothing would drain sbs_queue, so the lines would only fill
// it to its limit. On until switched off.
void sbs_lines_enable(bool on);
bool sbs_lines_enabled();
// Back to on (tests).
void sbs_lines_reset();

// Row 1: all-call reply, address only.
void sbs_append_all_call(std::uint32_t address, const char* time_text);
// Row 2: identification, callsign as decoded (eight characters, blanks kept).
void sbs_append_identification(std::uint32_t address, const char* time_text,
                               const char* callsign);
// Row 3: airborne or surface position; altitude_text may be empty.
void sbs_append_position(std::uint32_t address, const char* time_text, const char* altitude_text,
                         float lat, float lon);
// Row 4: velocity; the vertical rate is always a whole number of feet per minute.
void sbs_append_velocity(std::uint32_t address, const char* time_text, double speed, double track,
                         int vertical_rate);
// Row 5: altitude reply.
void sbs_append_altitude(std::uint32_t address, const char* time_text, int altitude);
