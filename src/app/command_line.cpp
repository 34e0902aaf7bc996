/*
 * Turns the program's argument list into a command_line value and supplies the help and version
 * texts, without printing anything. parse_command_line walks the arguments once. Options change
 * the result or end the walk early, and the first non-option becomes the target. help_text builds
 * its text once, on first use, and hands out the same string afterwards.
 */
#include "app/command_line.h"

#include <string_view>

#ifndef BEASTFEED_VERSION
#error "BEASTFEED_VERSION must come from the build"
#endif

namespace {

// An empty argument is not an option, so it can become the target. A lone "-" is an option and
// ends as "unknown option -".
bool is_option(std::string_view argument) {
  // A device path never starts with '-', and an AVR frame starts with '*' or '@'.
  return !argument.empty() && argument.front() == '-';
}

// Every field except the action and the message keeps its default.
command_line failed(std::string message) {
  command_line result;
  result.action = command_action::error;
  result.error_message = std::move(message);
  return result;
}

constexpr std::string_view kConfigLongPrefix = "--config=";

}  // namespace

// A later -c or --config= replaces an earlier one. For example, ["-c", "a.cfg", "/dev/ttyUSB0",
// "--config=b.cfg"] gives action run, target "/dev/ttyUSB0" and config_file "b.cfg".
command_line parse_command_line(const std::vector<std::string>& arguments) {
  command_line result;
  bool have_target = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || !is_option(argument)) {
      // After "--", even "-h" is taken as a target. For example, ["--", "-h"] gives action run
      // with target "-h".
      if (!have_target) result.target = argument;
      have_target = true;
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      // Arguments after this one are never looked at, but an error found earlier has already
      // returned. For example, ["-x", "-h"] gives an error, not help.
      result.action = command_action::show_help;
      return result;
    } else if (argument == "-V" || argument == "--version") {
      result.action = command_action::show_version;
      return result;
    } else if (argument == "-c" || argument == "--config") {
      // A -c in last place has no file to take, so it is an error rather than an empty name.
      // Otherwise `++i` makes the loop skip the file name.
      if (i + 1 == arguments.size()) return failed("option " + argument + " needs a file name");
      result.config_file = arguments[++i];
    } else if (argument.starts_with(kConfigLongPrefix)) {
      // "--config=" with nothing after it gives an empty config_file, not an error.
      result.config_file = argument.substr(kConfigLongPrefix.size());
    } else {
      return failed("unknown option " + argument);
    }
  }
  // This is reached only if no option returned early, so help, version and errors take precedence
  // over a missing target.
  if (!have_target) result.action = command_action::no_target;
  return result;
}

const std::string& help_text() {
  static const std::string text =
      "Usage: beastfeed [-c FILE] DEVICE\n"
      "       beastfeed [-c FILE] tcp:HOST:PORT\n"
      "       beastfeed [-c FILE] FRAME\n"
      "       beastfeed --help | --version\n"
      "\n"
      "Decodes the Mode S / ADS-B frames a Beast type receiver hears. It reads:\n"
      "  DEVICE         AVR text lines or binary receiver records on a serial line\n"
      "                 (e.g. /dev/ttyUSB0), either format recognised as it comes\n"
      "  tcp:HOST:PORT  a network feed of either format that another program serves\n"
      "                 (tcp:[::1]:30005 for an IPv6 address)\n"
      "and serves, as the configuration says:\n"
      "  - SBS-1 (BaseStation) lines to TCP clients (sbs_port)\n"
      "  - every accepted frame to a UDP relay (quv_udp_ip)\n"
      "  - a frame log (adsb_log_name)\n"
      "  - snapshots uploaded to the tracking service (tarvo_name)\n"
      "  - statistics in the system log, and as a Prometheus text file (stats_file)\n"
      "  - a web page with a live map, and its data: /data/aircraft.json,\n"
      "    /data/stats.json and /metrics (http_port)\n"
      "Given a single AVR frame without its ';' (e.g. '*8D4840D6202CC371C32CE0576098')\n"
      "instead of a device, decodes that frame into the logs and exits.\n"
      "\n"
      "Options:\n"
      "  -c, --config FILE  read the configuration from FILE (default: beast.cfg in\n"
      "                     the working directory); relative paths inside it stay\n"
      "                     relative to the working directory\n"
      "  -h, --help         print this help and exit\n"
      "  -V, --version      print the version and exit\n"
      "\n"
      "See beastfeed(1) and beast.cfg(5).\n";
  return text;
}

// The #error above guarantees that the macro exists. It must expand to something that concatenates
// with std::string.
std::string version_text() { return std::string("beastfeed ") + BEASTFEED_VERSION + "\n"; }
