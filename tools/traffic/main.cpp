// beastfeed-traffic: writes a deterministic recording of simulated air traffic
// around a home location, as a receiver delivers it in AVR text.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "recording.h"

namespace {

constexpr const char* kUsage =
    "usage: beastfeed-traffic [--seed N] [--home LAT,LON] [--minutes M] [--flights N]\n"
    "                         [--truth FILE] OUTPUT\n"
    "Writes a recording of simulated traffic around LAT,LON (degrees) to OUTPUT\n"
    "('-' for standard output): one line '@' + 12 hex digits of the receiver's 12 MHz\n"
    "time stamp + frame + ';' per frame, with some damaged frames and line noise.\n"
    "The same arguments always give the same recording.\n"
    "--truth FILE also writes what every frame carries: 'flight' lines (icao, callsign,\n"
    "squawk, kind) and 'frame' lines (stamp, sent frame, icao, kind and its values;\n"
    "for a damaged frame the inverted bits, the original frame and the expected\n"
    "outcome: repaired, refused, as-received or any).\n"
    "Defaults: --seed 1 --home 52.2297,21.0122 --minutes 10 --flights 30\n";

struct arguments {
  recording_settings settings;
  std::string output;
  std::string truth;
};

// The copy gives strtod a terminated string. Empty text and text with trailing characters are both
// refused.
bool parse_number(std::string_view text, double& value) {
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return !copy.empty() && end == copy.c_str() + copy.size();
}

bool parse_home(std::string_view text, geo_position& home) {
  const std::size_t comma = text.find(',');
  // The latitude must lie strictly between -80 and 80 degrees, which keeps cos(latitude) in the
  // longitude steps well away from zero.
  return comma != std::string_view::npos && parse_number(text.substr(0, comma), home.lat) &&
         parse_number(text.substr(comma + 1), home.lon) && home.lat > -80 && home.lat < 80 &&
         home.lon >= -180 && home.lon <= 180;
}

bool parse_option(std::string_view name, std::string_view value, arguments& args) {
  double number = 0;
  if (name == "--home") return parse_home(value, args.settings.home);
  if (name == "--truth") { args.truth = value; return !value.empty(); }
  if (!parse_number(value, number)) return false;
  // A fractional seed is truncated by the cast.
  if (name == "--seed" && number >= 0) { args.settings.seed = static_cast<std::uint64_t>(number); return true; }
  // The number of minutes may be fractional, from 3 to 600.
  if (name == "--minutes" && number >= 3 && number <= 600) { args.settings.minutes = number; return true; }
  if (name == "--flights" && number >= 1 && number <= 1000) {
    // A fractional count is truncated, so 2.9 gives 2 flights.
    args.settings.flights = static_cast<unsigned>(number);
    return true;
  }
  return false;
}

bool parse(int argc, char** argv, arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--")) {
      // The next argument is always taken as the value, even if it starts with "--".
      if (i + 1 >= argc || !parse_option(arg, argv[i + 1], args)) return false;
      ++i;
    } else if (args.output.empty()) {
      args.output = arg;
    } else {
      return false;
    }
  }
  return !args.output.empty();
}

bool write_file(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::cout << text << std::flush;
    return static_cast<bool>(std::cout);
  }
  // Binary mode writes the bytes unchanged, with no newline translation.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing first lets errors from the final flush show in the stream state.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  arguments args;
  if (!parse(argc, argv, args)) {
    std::cerr << kUsage;
    // Exit code 2 means bad arguments; 1 means a failed write.
    return 2;
  }
  const recording made = make_recording(args.settings);
  if (!write_file(args.output, made.avr)) {
    std::cerr << "beastfeed-traffic: cannot write " << args.output << "\n";
    return 1;
  }
  // The truth file is written only after the recording itself has been written successfully.
  if (!args.truth.empty() && !write_file(args.truth, made.truth)) {
    std::cerr << "beastfeed-traffic: cannot write " << args.truth << "\n";
    return 1;
  }
  return 0;
}
