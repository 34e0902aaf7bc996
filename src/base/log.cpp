#include "base/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/log_write.h"
#include "base/stats.h"

namespace {

// Formatting buffer: kLogTextLimit characters and the terminator, one spare byte.
constexpr std::size_t kLogBufferSize = 4096;

struct console_route {
  const char* prefix;
  bool to_stderr;
};

constexpr console_route kConsoleRoutes[] = {
    {"FATAL ERROR: ", true}, {"", false}, {"ERROR: ", true},
    {"WARNING: ", true},     {"", false}, {"DBG: ", false},
};

console_route route_for(log_level level) {
  // A level outside the table (below 0 too, as a huge index) has no prefix.
  const auto number = static_cast<std::size_t>(log_level_number(level));
  if (number >= std::size(kConsoleRoutes)) return {"", false};
  return kConsoleRoutes[number];
}

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// Process-wide on purpose: every room and thread logs, and the files, their
// names (for reopening) and the threshold are one per process, like the console.
std::atomic<int> threshold{log_level_number(kDefaultLogThreshold)};
file_handle system_log;
file_handle frame_log;
// The names the logs were opened under, for reopening them.
std::string system_log_path;
std::string frame_log_path;
std::mutex log_lock;
// Failed writes of each log, for their reports (the system log's under log_lock,
// the frame log's on its one writing thread).
write_failure_watch system_log_writes;
write_failure_watch frame_log_writes;

// Writes the "year.month.day hour:minute:second " prefix of both log files, in
// local time.
// "YYYY.MM.DD hh:mm:ss " and its terminator fit in this many bytes.
constexpr std::size_t kTimePrefixSize = 32;

// The local time of `now` as every log line begins with it. Returns its length.
std::size_t format_time_prefix(char (&text)[kTimePrefixSize], std::time_t now) {
  const std::tm t = local_time(now);
  const int length = std::snprintf(
      text, sizeof text, "%04u.%02u.%02u %02u:%02u:%02u ", static_cast<unsigned>(t.tm_year + 1900),
      static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday),
      static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min),
      static_cast<unsigned>(t.tm_sec));
  return length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof text - 1);
}

std::string time_prefix(std::time_t now) {
  char text[kTimePrefixSize];
  return std::string(text, format_time_prefix(text, now));
}

// One line written to a log file: the error number (0: written) and what the
// log's watch makes of it.
struct line_written {
  int error = 0;
  write_failure_watch::news news = write_failure_watch::news::none;
};

// Writes one whole line to a log file, never through the standard library's
// buffer, so that a failure shows at once and no line is left torn. Counts a
// failure.
line_written write_log_line(std::FILE* file, write_failure_watch& watch, std::string_view line) {
  line_written outcome;
  outcome.error = write_whole_line(::fileno(file), line.data(), line.size());
  if (outcome.error != 0) stats_count(stat_counter::log_write_errors);
  outcome.news = watch.on_write(outcome.error, std::chrono::steady_clock::now());
  return outcome;
}

// The writers below expect log_lock to be held for the whole line, so that lines
// from different threads never interleave and the file is not replaced under them.

void write_console_line_locked(log_level level, const char* text) {
  const console_route route = route_for(level);
  std::FILE* stream = route.to_stderr ? stderr : stdout;
  std::fprintf(stream, "%s%s\n", route.prefix, text);
  std::fflush(stream);
}

// One system-log file line: time, level number, text. A log that cannot be
// written says so on the console, the one place left to say it.
void write_file_line_locked(log_level level, const char* text) {
  std::string line = time_prefix(clock_now());
  line += std::to_string(static_cast<unsigned>(log_level_number(level)));
  line += ' ';
  line += text;
  line += '\n';
  const line_written written = write_log_line(system_log.get(), system_log_writes, line);
  if (written.news == write_failure_watch::news::failing) {
    const std::string report =
        std::string("Unable to write log file: ") + std::strerror(written.error);
    write_console_line_locked(log_level::error, report.c_str());
  } else if (written.news == write_failure_watch::news::written_again &&
             log_enabled(log_level::info)) {
    write_file_line_locked(log_level::info, "Log file written again");
  }
}

// One frame-log line (its line feed included). Its failures are told in the
// system log; the frame log is written by one thread, so no lock is held here.
void write_frame_line(std::string_view line) {
  const line_written written = write_log_line(frame_log.get(), frame_log_writes, line);
  if (written.news == write_failure_watch::news::failing) {
    log_printf(log_level::error, "Unable to write ADSB log file: %s", std::strerror(written.error));
  } else if (written.news == write_failure_watch::news::written_again) {
    log_write(log_level::info, "ADSB log file written again");
  }
}

void write_unfiltered_locked(log_level level, const char* text) {
  if (system_log) {
    write_file_line_locked(level, text);
  } else {
    write_console_line_locked(level, text);
  }
}

// The frame log's notices, which go to the system log file only.
void write_notice_if_file(const char* text) {
  std::lock_guard<std::mutex> hold(log_lock);
  if (system_log) write_file_line_locked(log_level::info, text);
}

// Writes a line whatever the threshold (the "LOG OPENED." kind of notices).
void write_unfiltered(log_level level, const char* text) {
  std::lock_guard<std::mutex> hold(log_lock);
  write_unfiltered_locked(level, text);
}

// A line on standard error, whatever the threshold and wherever the log goes.
void write_exit_message(const char* text) {
  std::lock_guard<std::mutex> hold(log_lock);
  if (system_log && log_enabled(log_level::error)) write_file_line_locked(log_level::error, text);
  write_console_line_locked(log_level::error, text);
}

// Formats with an output limit of kLogTextLimit characters plus the terminator;
// longer texts are cut.
void format_into(char (&buffer)[kLogBufferSize], const char* format, std::va_list args) {
  std::vsnprintf(buffer, kLogTextLimit + 1, format, args);
  buffer[kLogBufferSize - 1] = '\0';
}

file_handle open_for_append(const char* path) {
  if (path == nullptr) return nullptr;
  return file_handle(std::fopen(path, "a"));
}

// Opens the system log's file again and replaces the open one, under one hold of
// log_lock. On failure the open one stays.
void reopen_system_log() {
  std::lock_guard<std::mutex> hold(log_lock);
  if (!system_log) return;
  file_handle reopened = open_for_append(system_log_path.c_str());
  if (!reopened) {
    if (log_enabled(log_level::error)) {
      write_file_line_locked(log_level::error, "Unable to open log file");
    }
    return;
  }
  write_file_line_locked(log_level::info, "LOG CLOSED.");
  system_log = std::move(reopened);
  write_file_line_locked(log_level::info, "LOG OPENED.");
}

}  // namespace

std::tm local_time(std::time_t t) {
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields;
}

bool log_enabled(log_level level) {
  return log_level_number(level) <= threshold.load(std::memory_order_relaxed);
}

void log_write(log_level level, const char* text) {
  if (!log_enabled(level)) return;
  write_unfiltered(level, text);
}

void log_printf(log_level level, const char* format, ...) {
  if (!log_enabled(level)) return;
  char buffer[kLogBufferSize];
  std::va_list args;
  va_start(args, format);
  format_into(buffer, format, args);
  va_end(args);
  write_unfiltered(level, buffer);
}

void log_set_level(int new_threshold) { threshold.store(new_threshold, std::memory_order_relaxed); }

bool log_open(const char* path) {
  log_close();
  file_handle opened = open_for_append(path);
  if (!opened) return false;
  std::lock_guard<std::mutex> hold(log_lock);
  system_log = std::move(opened);
  system_log_path = path;
  write_file_line_locked(log_level::info, "LOG OPENED.");
  return true;
}

void log_close() {
  std::lock_guard<std::mutex> hold(log_lock);
  if (!system_log) return;
  write_file_line_locked(log_level::info, "LOG CLOSED.");
  system_log.reset();
}

bool adsb_log_open(const char* path) {
  adsb_log_close();
  frame_log = open_for_append(path);
  if (!frame_log) return false;
  frame_log_path = path;
  write_notice_if_file("ADSB LOG OPENED.");
  return true;
}

void adsb_log_close() {
  if (!frame_log) return;
  write_notice_if_file("ADSB LOG CLOSED.");
  frame_log.reset();
}

void log_reopen() {
  // The frame log is reopened whenever one was configured (its name is kept from
  // the first open), not only when it is open now: a reopening that failed once,
  // its folder missing, must not leave it closed for good.
  const std::string frame_path = frame_log_path;
  adsb_log_close();
  reopen_system_log();
  if (!frame_path.empty() && !adsb_log_open(frame_path.c_str())) {
    // The frames are lost until the next reopening: the console shows it too.
    write_exit_message("Unable to open ADSB log file");
  }
}

void log_exit_message(const char* text) { write_exit_message(text); }

void log_exit_printf(const char* format, ...) {
  char buffer[kLogBufferSize];
  std::va_list args;
  va_start(args, format);
  format_into(buffer, format, args);
  va_end(args);
  write_exit_message(buffer);
}

void log_last_line(log_level level, const char* text) {
  log_lock.lock();  // never released: the process ends next
  if (log_enabled(level)) write_unfiltered_locked(level, text);
  if (system_log) std::fflush(system_log.get());
  if (frame_log) std::fflush(frame_log.get());
}

void adsb_log_line(std::string_view text) {
  if (!frame_log) return;
  // The same bytes as adsb_log_printf("%s;", text) without formatting: the time
  // prefix changes once a second, and the text is copied as it stands.
  thread_local std::time_t prefix_second = -1;
  thread_local char prefix[kTimePrefixSize] = {};
  thread_local std::size_t prefix_length = 0;
  const std::time_t now = clock_now();
  if (now != prefix_second) {
    prefix_length = format_time_prefix(prefix, now);
    prefix_second = now;
  }
  char line[kTimePrefixSize + kLogTextLimit + 2];
  std::memcpy(line, prefix, prefix_length);
  std::size_t length = prefix_length;
  constexpr auto kLimit = static_cast<std::size_t>(kLogTextLimit);
  const std::size_t kept = std::min(text.size(), kLimit);
  std::memcpy(line + length, text.data(), kept);
  length += kept;
  if (kept < kLimit) line[length++] = ';';
  line[length++] = '\n';
  write_frame_line(std::string_view(line, length));
}

// The frame log is written by the reader thread alone: no threshold, no lock.
void adsb_log_printf(const char* format, ...) {
  if (!frame_log) return;
  char buffer[kLogBufferSize];
  std::va_list args;
  va_start(args, format);
  format_into(buffer, format, args);
  va_end(args);
  write_frame_line(time_prefix(clock_now()) + buffer + '\n');
}

void log_reset() {
  std::lock_guard<std::mutex> hold(log_lock);
  frame_log.reset();
  system_log.reset();
  system_log_path.clear();
  frame_log_path.clear();
  system_log_writes.reset();
  frame_log_writes.reset();
  threshold.store(log_level_number(kDefaultLogThreshold), std::memory_order_relaxed);
}
