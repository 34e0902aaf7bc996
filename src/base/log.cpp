#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "base/clock.h"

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

console_route route_for(int level) {
  if (level < LOG_FATAL || level > LOG_DEBUG) return {"", false};
  return kConsoleRoutes[level];
}

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

std::atomic<int> threshold{kDefaultLogThreshold};
file_handle system_log;
file_handle frame_log;
std::mutex log_lock;

// Writes the "year.month.day hour:minute:second " prefix of both log files, in
// local time.
void write_time_prefix(std::FILE* stream) {
  const std::tm t = local_time(clock_now());
  std::fprintf(stream, "%04u.%02u.%02u %02u:%02u:%02u ", static_cast<unsigned>(t.tm_year + 1900),
               static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday),
               static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min),
               static_cast<unsigned>(t.tm_sec));
}

// One system-log file line: time, level number, text. The whole line is written
// under log_lock so that lines from different threads never interleave.
void write_file_line(int level, const char* text) {
  std::lock_guard<std::mutex> hold(log_lock);
  write_time_prefix(system_log.get());
  std::fprintf(system_log.get(), "%u %s\n", static_cast<unsigned>(level), text);
  std::fflush(system_log.get());
}

void write_console_line(int level, const char* text) {
  const console_route route = route_for(level);
  std::FILE* stream = route.to_stderr ? stderr : stdout;
  std::lock_guard<std::mutex> hold(log_lock);
  std::fprintf(stream, "%s%s\n", route.prefix, text);
  std::fflush(stream);
}

// Writes a line whatever the threshold (the "LOG OPENED." kind of notices).
void write_unfiltered(int level, const char* text) {
  if (system_log) {
    write_file_line(level, text);
  } else {
    write_console_line(level, text);
  }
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

}  // namespace

std::tm local_time(std::time_t t) {
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields;
}

bool log_enabled(int level) { return level <= threshold.load(std::memory_order_relaxed); }

void log_write(int level, const char* text) {
  if (!log_enabled(level)) return;
  write_unfiltered(level, text);
}

void log_printf(int level, const char* format, ...) {
  if (!log_enabled(level)) return;
  char buffer[kLogBufferSize];
  std::va_list args;
  va_start(args, format);
  format_into(buffer, format, args);
  va_end(args);
  write_unfiltered(level, buffer);
}

void log_set_level(int level) { threshold.store(level, std::memory_order_relaxed); }

int log_open(const char* path) {
  log_close();
  system_log = open_for_append(path);
  if (!system_log) return 1;
  write_file_line(LOG_INFO, "LOG OPENED.");
  return 0;
}

void log_close() {
  if (!system_log) return;
  write_file_line(LOG_INFO, "LOG CLOSED.");
  system_log.reset();
}

int adsb_log_open(const char* path) {
  adsb_log_close();
  frame_log = open_for_append(path);
  if (!frame_log) return 1;
  if (system_log) write_file_line(LOG_INFO, "ADSB LOG OPENED.");
  return 0;
}

void adsb_log_close() {
  if (!frame_log) return;
  if (system_log) write_file_line(LOG_INFO, "ADSB LOG CLOSED.");
  frame_log.reset();
}

// The frame log is written by the reader thread alone: no threshold, no lock.
void adsb_log_printf(const char* format, ...) {
  if (!frame_log) return;
  char buffer[kLogBufferSize];
  std::va_list args;
  va_start(args, format);
  format_into(buffer, format, args);
  va_end(args);
  write_time_prefix(frame_log.get());
  std::fprintf(frame_log.get(), "%s\n", buffer);
  std::fflush(frame_log.get());
}

void log_reset() {
  frame_log.reset();
  system_log.reset();
  threshold.store(kDefaultLogThreshold, std::memory_order_relaxed);
}
