/*
 * Prepares and tears down the shared decoding test state and reads back what a test produced.
 * SetUp resets the log and the configuration, pins the clock, builds the parity and error tables
 * once per process, and opens both logs inside a fresh temporary directory. TearDown undoes the
 * global state and deletes that directory. The readers strip the fixed-width time stamp from log
 * lines and copy the relay and SBS-1 queues into strings.
 */
#include "decoding_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/config.h"
#include "base/log.h"
#include "modes/error_tables.h"
#include "modes/parity.h"

namespace {

// "YYYY.MM.DD HH:MM:SS " in front of every line of both logs.
constexpr std::size_t kLogStampLength = 20;

// Splits on '\n' only. A missing file reads as empty text and yields no lines.
std::vector<std::string> file_lines(const std::string& path) {
  std::istringstream in(read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tables are process-wide, so std::call_once builds them in the first test and later fixtures
// reuse them, even when tests run on several threads.
void build_tables_once() {
  static std::once_flag built;
  std::call_once(built, [] {
    fill_bit_mask();
    build_error_tables();
  });
}

}  // namespace

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void decoding_fixture::SetUp() {
  log_reset();
  config_clear();
  clock_pin(kPinnedTime);
  build_tables_once();

  // mkdtemp replaces the six X characters in place, so the array must be writable; afterwards it
  // holds the new directory's path.
  char pattern[] = "/tmp/beastfeed-decoding-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  directory_ = pattern;
  frame_log_path_ = directory_ + "/frames.log";
  ASSERT_TRUE(log_open((directory_ + "/beast.log").c_str()));
  log_set_level(log_level::debug);
  ASSERT_TRUE(adsb_log_open(frame_log_path_.c_str()));
}

void decoding_fixture::TearDown() {
  log_reset();
  config_clear();
  clock_release();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> decoding_fixture::log_messages() const {
  std::vector<std::string> messages;
  for (const std::string& line : file_lines(directory_ + "/beast.log")) {
    // A line no longer than the stamp carries no message and is skipped rather than cut down to an
    // empty text.
    if (line.size() <= kLogStampLength) continue;
    std::string message = line.substr(kLogStampLength);
    // rfind at position 0 tests only for a "1 " prefix. For example, "1 LOG OPENED." is dropped
    // while a line starting "3 " is kept.
    if (message.rfind("1 ", 0) == 0) continue;
    messages.push_back(message);
  }
  return messages;
}

std::vector<std::string> decoding_fixture::frame_log_lines() const {
  std::vector<std::string> lines;
  for (const std::string& line : file_lines(directory_ + "/frames.log")) {
    lines.push_back(line.size() > kLogStampLength ? line.substr(kLogStampLength) : line);
  }
  return lines;
}

std::string decoding_fixture::relayed() const {
  const byte_queue& q = outputs_.relay;
  // An empty queue may have no storage at all, and building a string from a null pointer is
  // undefined, so an empty text is returned instead.
  return q.data() == nullptr ? std::string() : std::string(q.data(), q.length);
}

std::string decoding_fixture::sbs_lines() const {
  const byte_queue& q = outputs_.sbs;
  return q.data() == nullptr ? std::string() : std::string(q.data(), q.length);
}

std::string decoding_fixture::sbs_time() {
  const std::tm t = local_time(kPinnedTime);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d,%H:%M:%S.000", &t);
  return text;
}

void decoding_fixture::clear_outputs() {
  byte_queue_clear(outputs_.relay);
  byte_queue_clear(outputs_.sbs);
}
