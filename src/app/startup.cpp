#include "app/startup.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/feeder.h"
#include "app/frame_path.h"
#include "app/process_control.h"
#include "app/reader_loop.h"
#include "app/resident_code.h"
#include "app/stats_reporter.h"
#include "base/config.h"
#include "base/config_advice.h"
#include "base/geo_point.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "base/settings.h"
#include "base/unique_fd.h"
#include "intake/feed_address.h"
#include "intake/feed_source.h"
#include "intake/intake_source.h"
#include "intake/line_cutter.h"
#include "intake/serial_port.h"
#include "modes/error_tables.h"
#include "modes/frames.h"
#include "modes/parity.h"
#include "serve/push_hosts.h"
#include "upload/base64.h"
#include "upload/snapshot.h"
#include "web/web.h"

namespace {

// Every client of every server holds a descriptor: the soft limit on open files
// (often 1,024) is raised to the hard one, so that the servers' client limits,
// not the descriptors, bound the connections, and the web page and uploads keep
// theirs.
void raise_open_files_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    log_printf(log_level::warning, "Unable to raise the open files limit: %s",
               std::strerror(errno));
  }
}

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// The reason reaches the console as well as the log (see log_exit_message).
int fail(const char* message) {
  log_exit_message(message);
  return kExitFailure;
}

// Logs go to the file from the moment it is open; a system log that cannot be
// opened leaves them on the console. A frame log that cannot be opened is fatal.
bool open_logs(const feeder_settings& settings) {
  const char* log_name = settings.log_name ? settings.log_name->c_str() : nullptr;
  if (!log_open(log_name)) log_write(log_level::error, "Unable to open log file");
  log_set_level(settings.log_level);
  return !settings.frame_log_name || adsb_log_open(settings.frame_log_name->c_str());
}

// The push hosts are connected later, from the reader thread; only their list is
// checked here.
bool valid_push_hosts(const feeder_settings& settings) {
  if (!settings.beast_connect || parse_push_hosts(*settings.beast_connect)) return true;
  log_invalid_push_hosts(*settings.beast_connect);
  return false;
}

// Uploads need all three of station name, login and password; without them the
// credentials text stays empty and nothing is uploaded.
bool prepare_credentials(feeder& parts) {
  const feeder_settings& settings = parts.settings;
  parts.identity.station = settings.station_name;
  parts.identity.health = &parts.health;
  if (!settings.station_login || !settings.station_password || !settings.station_name) {
    return true;
  }
  std::optional<std::string> credentials =
      make_auth_text(settings.station_login->c_str(), settings.station_password->c_str());
  if (!credentials) return false;
  parts.identity.credentials = std::move(*credentials);
  return true;
}

// The feeder took the home from the settings when it was built.
void log_home(const feeder_settings& settings) {
  const geo_point home = settings.home;
  log_printf(log_level::info, "Home location: %1.6f %1.6f", static_cast<double>(home.lat),
             static_cast<double>(home.lon));
}

// An AVR frame given instead of a device is decoded once. The first character
// and the length make it a frame; one holding a character that is not a
// hexadecimal digit is refused like a line of unknown length.
bool decode_single_frame(const std::string& argument, feeder& parts) {
  const std::size_t length = argument.size();
  if (length == 0) return false;
  if (classify_frame_line(argument[0], length) == frame_line_kind::other) return false;
  if (std::optional<mode_s_frame> frame = read_frame_line(argument)) {
    frame_path(parts.tracker, parts.outputs).take_frame(*frame);
  } else {
    log_unknown_line(argument);
  }
  return true;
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

// Opens the serial device and sets up its line. None after the message when it
// cannot be opened.
std::unique_ptr<intake_source> open_serial_source(const std::string& device,
                                                   std::int32_t baudrate) {
  // The file may leave the speed out for a network feed, never for a device.
  if (baudrate == 0) {
    log_exit_message("Config: mandatory parameter <baudrate> is missing!");
    log_exit_printf("%s; a serial device needs it", missing_key_advice_for("baudrate").c_str());
    return nullptr;
  }
  unique_fd fd(open_serial_device(device.c_str()));
  if (!fd) {
    const int error = errno;
    log_exit_printf("Unable to open port: %s: %s", device.c_str(), std::strerror(error));
    const std::string advice = serial_open_advice(device.c_str(), error);
    if (!advice.empty()) log_exit_message(advice.c_str());
    return nullptr;
  }
  configure_serial_line(fd.get(), baudrate);
  return make_serial_source(std::move(fd));
}

// A network feed connects later, from the reader thread; only its address is
// checked here. None after the message when it is malformed.
std::unique_ptr<intake_source> open_feed_source(const std::string& argument,
                                                health_monitor& health) {
  const std::optional<feed_address> address = parse_feed_argument(argument);
  if (!address) {
    log_exit_printf("Invalid feed address: %s (expected tcp:HOST:PORT, port 1 to 65535)",
                    argument.c_str());
    return nullptr;
  }
  return make_feed_source(*address, &health);
}

// Opens the intake (serial device or network feed), starts the signal thread,
// the reader (joinable), snapshot and statistics (detached) threads and waits for
// the reader, which ends on a stop request. Does not return once the threads run:
// the detached threads may still be using the feeder, which must stay in place
// until the process ends.
int run_receiver(const std::string& argument, const char* program, feeder& parts) {
  const feeder_settings& settings = parts.settings;
  parts.source = is_feed_argument(argument) ? open_feed_source(argument, parts.health)
                                            : open_serial_source(argument, settings.baudrate);
  if (!parts.source) return kExitFailure;

  // Every thread created from here on inherits the blocked signals.
  block_control_signals();
  if (!start_signal_thread(parts)) thread_failure(kCannotMakeThread, program);
  std::thread reader;
  try {
    // The feeder outlives the reader: this function waits for it.
    reader = std::thread(reader_thread, std::ref(parts));
  } catch (const std::system_error&) {
    thread_failure(kCannotMakeThread, program);
  }
  // The detached threads keep copies of what they need, and references to the
  // feeder's parts, which are never destroyed before the process ends.
  start_detached([&parts] {
    snapshot_thread(parts.tracker.table(), parts.snapshot, parts.identity);
  }, program);
  start_detached([&parts] { parts.reporter.run(); }, program);
  parts.web.start(settings, parts.tracker, is_feed_argument(argument), &parts.health);
  log_write(log_level::info, "Process started.");
  trim_resident_code();

  try {
    reader.join();
  } catch (const std::system_error&) {
    thread_failure(kCannotJoinThread, program);
  }
  finish_clean_stop(parts);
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
  const feeder_settings settings = settings_from_config(config());
  if (!open_logs(settings)) return fail("Unable to open ADSB log file");
  if (!valid_push_hosts(settings)) return kExitFailure;
  // The threads keep references into the feeder. Once run_receiver has started
  // them it never returns (a stop ends the process), so this frame, and the
  // feeder with it, lasts until the process ends.
  feeder parts(settings);
  if (!prepare_credentials(parts)) return fail("Unable to create authdata");

  raise_open_files_limit();
  fill_bit_mask();
  build_error_tables();
  log_home(settings);

  if (decode_single_frame(argument, parts)) return kExitSuccess;
  return run_receiver(argument, argv[0], parts);
}
