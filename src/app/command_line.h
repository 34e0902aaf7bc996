#pragma once
// The command line: options, then the device (or a single AVR frame, or a network
// feed) as the first remaining argument. Parsing is pure; nothing is printed here.

#include <string>
#include <vector>

// Read from the working directory unless -c / --config names another file.
inline constexpr char kDefaultConfigFile[] = "beast.cfg";

enum class command_action {
  run,           // read the configuration and work on `target`
  show_help,     // print help_text() and exit 0
  show_version,  // print version_text() and exit 0
  no_target,     // no device given: the usage line, exit 1
  error,         // a malformed command line: `error_message`, exit 1
};

struct command_line {
  command_action action = command_action::run;
  std::string config_file = kDefaultConfigFile;
  // The first argument that is not an option: a device path, a single AVR frame
  // or a network feed. Further arguments are ignored.
  std::string target;
  // For command_action::error: what is wrong, one line without a newline.
  std::string error_message;
};

// `arguments` excludes the program name. Options may stand before or after the
// device; "--" ends them. --help and --version answer at once, whatever follows.
command_line parse_command_line(const std::vector<std::string>& arguments);

// The text printed for --help, ending in a newline.
const std::string& help_text();
// The text printed for --version: the program's name and the build's version.
std::string version_text();
