#pragma once
// System log and frame log.
//
// The system log goes to the file named by log_name once it is open, and to the
// console (with a per-level prefix and stream) before that or when it cannot be
// opened. The frame log gets one time-stamped line per accepted frame.

#include <ctime>
#include <string_view>

// A message's level; the system log file shows it as its number. The names are
// lower case so that they never meet the macros of <syslog.h>.
enum class log_level : int {
  fatal = 0,
  info = 1,
  error = 2,
  warning = 3,
  detail = 4,
  debug = 5,
};

// The number that stands for a level in the log file and the configuration.
constexpr int log_level_number(log_level level) { return static_cast<int>(level); }

// A formatted message keeps at most this many characters; longer ones are cut.
inline constexpr int kLogTextLimit = 4094;
// Threshold in force before the configuration is applied.
inline constexpr log_level kDefaultLogThreshold = log_level::warning;

// True when a message of this level would pass the threshold. Lets hot paths skip
// building arguments for messages that would be dropped.
bool log_enabled(log_level level);

void log_printf(log_level level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_write(log_level level, const char* text);
// Messages above the threshold are dropped; any number from the configuration
// (0 to 5) or beyond is a valid threshold.
void log_set_level(int threshold);
inline void log_set_level(log_level threshold) { log_set_level(log_level_number(threshold)); }
bool log_open(const char* path);  // false when the file cannot be opened
void log_close();
bool adsb_log_open(const char* path);  // false when the file cannot be opened
void adsb_log_close();
void adsb_log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The frame-log line of a frame: what adsb_log_printf("%s;", text) writes, without
// formatting (the per-frame path).
void adsb_log_line(std::string_view text);

// A message after which the process ends with status 1. Written like log_write at
// log_level::error; when the log file takes it, or the threshold hides it, it is also
// written to standard error with the console prefix, so that the console (and a
// service manager's journal) always shows why the process stopped, once.
void log_exit_message(const char* text);
void log_exit_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last line of the process: written like log_write, after which no other line
// can start, from any thread. The caller ends the process next.
void log_last_line(log_level level, const char* text);

// Closes both logs and opens their files again under the same names, so that
// files moved away (log rotation) are replaced by new ones. The old system log
// ends with "ADSB LOG CLOSED." (when a frame log is open) and "LOG CLOSED.", the
// new one begins with "LOG OPENED." and "ADSB LOG OPENED."; no other line falls
// between. A system log file that cannot be opened again leaves the old one in
// use, which gets "Unable to open log file"; a frame log that cannot be opened
// again stays closed until the next reopening, which tries it again ("Unable to
// open ADSB log file" at level 2 in the system log and once on standard error,
// with the console prefix). Call only from the thread
// that writes the frame log.
void log_reopen();

// Local calendar time of t; safe to call from several threads at once.
std::tm local_time(std::time_t t);

// Closes both logs and restores the start-up threshold (for tests).
void log_reset();
