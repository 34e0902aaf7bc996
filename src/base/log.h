#pragma once
// System log and frame log.
//
// The system log goes to the file named by log_name once it is open, and to the
// console (with a per-level prefix and stream) before that or when it cannot be
// opened. The frame log gets one time-stamped line per accepted frame.

#include <ctime>

enum log_level : int {
  LOG_FATAL = 0,
  LOG_INFO = 1,
  LOG_ERROR = 2,
  LOG_WARNING = 3,
  LOG_DETAIL = 4,
  LOG_DEBUG = 5,
};

// A formatted message keeps at most this many characters; longer ones are cut.
inline constexpr int kLogTextLimit = 4094;
// Threshold in force before the configuration is applied.
inline constexpr int kDefaultLogThreshold = LOG_WARNING;

// True when a message of this level would pass the threshold. Lets hot paths skip
// building arguments for messages that would be dropped.
bool log_enabled(int level);

void log_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_write(int level, const char* text);
void log_set_level(int level);
int log_open(const char* path);   // 0 on success, 1 on failure
void log_close();
int adsb_log_open(const char* path);  // 0 on success, 1 on failure
void adsb_log_close();
void adsb_log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Local calendar time of t; safe to call from several threads at once.
std::tm local_time(std::time_t t);

// Closes both logs and restores the start-up threshold (for tests).
void log_reset();
