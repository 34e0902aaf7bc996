#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/feed_address.h"
#include "app/feed_source.h"
#include "app/frame_path.h"
#include "app/intake_source.h"
#include "app/line_cutter.h"
#include "app/process_control.h"
#include "app/reader_loop.h"
#include "app/resident_code.h"
#include "app/serial_port.h"
#include "app/stats_reporter.h"
#include "base/byte_queue.h"
#include "base/config.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "modes/error_tables.h"
#include "modes/frames.h"
#include "modes/parity.h"
#include "upload/base64.h"
#include "tracking/process_tracker.h"
#include "upload/snapshot.h"
#include "web/web.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// The reason reaches the console as well as the log (see log_exit_message).
int fail(const char* message) {
  log_exit_message(message);
  return kExitFailure;
}

// Logs go to the file from the moment it is open; a system log that cannot be
// opened leaves them on the console. A frame log that cannot be opened is fatal.
bool open_logs() {
  if (!log_open(config().log_name)) log_write(log_level::error, "Unable to open log file");
  log_set_level(config().log_level);
  const char* frame_log = config().adsb_log_name;
  return frame_log == nullptr || adsb_log_open(frame_log);
}

// Uploads need all three of station name, login and password; without them
// auth_text stays empty and nothing is uploaded.
bool prepare_credentials() {
  const config_values& values = config();
  if (values.tarvo_login == nullptr || values.tarvo_password == nullptr ||
      values.tarvo_name == nullptr) {
    return true;
  }
  return make_auth_text(values.tarvo_login, values.tarvo_password);
}

// The leading number of each text; a text without one gives 0.
void set_home_from_config() {
  const char* lat_text = config().home_lat;
  const char* lon_text = config().home_lon;
  const float lat = std::strtof(lat_text != nullptr ? lat_text : "", nullptr);
  const float lon = std::strtof(lon_text != nullptr ? lon_text : "", nullptr);
  process_tracker().set_home(geo_point{lat, lon});
  log_printf(log_level::info, "Home location: %1.6f %1.6f", static_cast<double>(lat),
             static_cast<double>(lon));
}

// An AVR frame given instead of a device is decoded once. The first character
// and the length make it a frame; one holding a character that is not a
// hexadecimal digit is refused like a line of unknown length.
bool decode_single_frame(const std::string& argument) {
  const std::size_t length = argument.size();
  if (length == 0) return false;
  if (classify_frame_line(argument[0], length) == frame_line_kind::other) return false;
  switch (classify_line(argument.c_str(), length)) {
    case frame_line_kind::short_frame:
      handle_short_frame(argument.c_str(), length);
      return true;
    case frame_line_kind::long_frame:
      handle_long_frame(argument.c_str(), length);
      return true;
    case frame_line_kind::other:
      log_unknown_line(argument.c_str(), length);
      return true;
  }
  return false;
}

constexpr char kCannotMakeThread[] = "%s: cannot make thread\n";
constexpr char kCannotJoinThread[] = "%s: cannot join thread\n";

// The message names the program by the first word of its command line.
[[noreturn]] void thread_failure(const char* message_format, const char* program) {
  std::fprintf(stderr, message_format, program);
  end_process(kExitFailure);
}

// Starts a detached thread running `entry`; a failure ends the process.
template <typename Entry>
void start_detached(Entry entry, const char* program) {
  try {
    std::thread(entry).detach();
  } catch (const std::system_error&) {
    thread_failure(kCannotMakeThread, program);
  }
}

// Opens the serial device and sets up its line. False after the message when it
// cannot be opened.
bool open_serial_source(const std::string& device) {
  const int fd = open_serial_device(device.c_str());
  if (fd < 0) {
    log_exit_printf("Unable to open port: %s: %s", device.c_str(), std::strerror(errno));
    return false;
  }
  set_serial_fd(fd);
  configure_serial_line(fd, config().baudrate);
  set_intake_source(make_serial_source());
  return true;
}

// A network feed connects later, from the reader thread; only its address is
// checked here. False after the message when it is malformed.
bool open_feed_source(const std::string& argument) {
  const std::optional<feed_address> address = parse_feed_argument(argument);
  if (!address) {
    log_exit_printf("Invalid feed address: %s (expected tcp:HOST:PORT, port 1 to 65535)",
                    argument.c_str());
    return false;
  }
  set_intake_source(make_feed_source(*address));
  return true;
}

// Opens the intake (serial device or network feed), starts the signal thread,
// the reader (joinable), snapshot and statistics (detached) threads and waits for
// the reader, which ends on a stop request. Does not return once the threads run:
// the detached threads may still be using process-wide state.
int run_receiver(const std::string& argument, const char* program) {
  const bool opened =
      is_feed_argument(argument) ? open_feed_source(argument) : open_serial_source(argument);
  if (!opened) return kExitFailure;

  // Every thread created from here on inherits the blocked signals.
  block_control_signals();
  if (!start_signal_thread()) thread_failure(kCannotMakeThread, program);
  std::thread reader;
  try {
    reader = std::thread(reader_thread);
  } catch (const std::system_error&) {
    thread_failure(kCannotMakeThread, program);
  }
  start_detached(snapshot_thread, program);
  start_detached(stats_reporter_thread, program);
  web_start();
  log_write(log_level::info, "Process started.");
  trim_resident_code();

  try {
    reader.join();
  } catch (const std::system_error&) {
    thread_failure(kCannotJoinThread, program);
  }
  close_serial_port();
  finish_clean_stop();
}

// --help, --version, a missing device and a malformed command line are answered
// before any configuration is read. Returns the exit status, or none to go on.
std::optional<int> answer_without_configuration(const command_line& command) {
  switch (command.action) {
    case command_action::run:
      return std::nullopt;
    case command_action::show_help:
      std::fputs(help_text().c_str(), stdout);
      return kExitSuccess;
    case command_action::show_version:
      std::fputs(version_text().c_str(), stdout);
      return kExitSuccess;
    case command_action::no_target:
      std::fputs("Please specify input port. (i.e. /dev/ttyUSB0)\n", stdout);
      return kExitFailure;
    case command_action::error:
      std::fprintf(stderr, "beastfeed: %s\nTry 'beastfeed --help' for more information.\n",
                   command.error_message.c_str());
      return kExitFailure;
  }
  return kExitFailure;
}

}  // namespace

int beastfeed_main(int argc, char** argv) {
  const command_line command =
      parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (const std::optional<int> status = answer_without_configuration(command)) return *status;
  const std::string& argument = command.target;
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  if (!config_load(command.config_file.c_str())) return fail("Unable to config file");
  if (!config_validate()) return fail("Unable to validate config file");
  if (!open_logs()) return fail("Unable to open ADSB log file");
  if (!prepare_credentials()) return fail("Unable to create authdata");

  fill_bit_mask();
  build_error_tables();
  clear_process_queues();
  set_home_from_config();

  if (decode_single_frame(argument)) return kExitSuccess;
  return run_receiver(argument, argv[0]);
}
