// The command line of the real binary: --help and --version before any
// configuration, malformed command lines, and -c naming the configuration file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/config_text.h"
#include "support/log_lines.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using support::log_lines;
using support::run_beastfeed;
using support::temp_dir;
using lines = std::vector<std::string>;

// An AVR frame without its ';', given in place of a device, so the binary decodes it and exits.
const std::string kFrame = "*8D4840D6202CC371C32CE0576098";
const std::string kTryHelp = "Try 'beastfeed --help' for more information.\n";

// What an owner reads first: the inputs the program takes and what it serves.
const std::string kHelp = R"(Usage: beastfeed [-c FILE] DEVICE
       beastfeed [-c FILE] tcp:HOST:PORT
       beastfeed [-c FILE] FRAME
       beastfeed --help | --version

Decodes the Mode S / ADS-B frames a Beast type receiver hears. It reads:
  DEVICE         AVR text lines or binary receiver records on a serial line
                 (e.g. /dev/ttyUSB0), either format recognised as it comes
  tcp:HOST:PORT  a network feed of either format that another program serves
                 (tcp:[::1]:30005 for an IPv6 address)
and serves, as the configuration says:
  - SBS-1 (BaseStation) lines to TCP clients (sbs_port)
  - every accepted frame to a UDP relay (quv_udp_ip)
  - a frame log (adsb_log_name)
  - snapshots uploaded to the tracking service (tarvo_name)
  - statistics in the system log, and as a Prometheus text file (stats_file)
  - a web page with a live map, and its data: /data/aircraft.json,
    /data/stats.json and /metrics (http_port)
Given a single AVR frame without its ';' (e.g. '*8D4840D6202CC371C32CE0576098')
instead of a device, decodes that frame into the logs and exits.

Options:
  -c, --config FILE  read the configuration from FILE (default: beast.cfg in
                     the working directory); relative paths inside it stay
                     relative to the working directory
  -h, --help         print this help and exit
  -V, --version      print the version and exit

See beastfeed(1) and beast.cfg(5).
)";

// No beast.cfg anywhere, and one that would fail if it were read: neither matters.
TEST(CommandLineEndToEnd, HelpAndVersionAnswerBeforeAnyConfiguration) {
  temp_dir dir;
  // Help wins wherever it stands on the line, even after a device, and even with -c naming a file
  // that does not exist.
  for (const lines& args : {lines{"--help"}, lines{"/dev/ttyUSB0", "-h"},
                            lines{"-c", "missing.cfg", "--help"}}) {
    const auto result = run_beastfeed(args, dir.path());
    EXPECT_EQ(result.status, 0) << args.back();
    EXPECT_EQ(result.out, kHelp);
    EXPECT_EQ(result.err, "");
  }
  dir.write_file("beast.cfg", "log_level = 9\n");
  // -V also answers when it comes before a device.
  for (const lines& args : {lines{"--version"}, lines{"-V", "/dev/ttyUSB0"}}) {
    const auto result = run_beastfeed(args, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("beastfeed ") + BEASTFEED_VERSION + "\n");
    EXPECT_EQ(result.err, "");
  }
  // Neither request opened the configured log, so the program read no configuration.
  EXPECT_FALSE(dir.exists("beast.log"));
}

TEST(CommandLineEndToEnd, MalformedCommandLinesAreRefusedOnStandardError) {
  temp_dir dir;
  dir.write_file("beast.cfg", support::kMinimalConfig);
  // Each case gives the first line expected on standard error; the kTryHelp line always follows
  // it.
  const struct {
    lines args;
    std::string message;
  } cases[] = {
      {{"--bogus", "/dev/ttyUSB0"}, "beastfeed: unknown option --bogus\n"},
      {{"/dev/ttyUSB0", "-c"}, "beastfeed: option -c needs a file name\n"},
      {{"--config"}, "beastfeed: option --config needs a file name\n"},
  };
  for (const auto& c : cases) {
    const auto result = run_beastfeed(c.args, dir.path());
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message + kTryHelp);
  }
  EXPECT_FALSE(dir.exists("beast.log"));
}

TEST(CommandLineEndToEnd, OptionWithoutDeviceStillAsksForTheDevice) {
  temp_dir dir;
  // A named file alone is not enough: the missing device is reported on standard output, not
  // standard error, with status 1.
  const auto result = run_beastfeed({"-c", "beast.cfg"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Please specify input port. (i.e. /dev/ttyUSB0)\n");
  EXPECT_EQ(result.err, "");
}

// A missing file and a directory (which opens but cannot be read) are reported
// alike, with the name as given; a missing one is also told where it was looked
// for and where the example is.
TEST(CommandLineEndToEnd, ConfigurationFileThatCannotBeReadIsFatal) {
  temp_dir dir;
  std::filesystem::create_directory(dir.file("etc"));
  // The directory looked in is the absolute form of the relative name's directory: etc/missing.cfg
  // gives dir/etc.
  const std::string missing_advice =
      "ERROR: etc/missing.cfg: No such file or directory (looked for in " + dir.file("etc") +
      "); copy the example beast.cfg.example from the source tree there and set home_lat, "
      "home_lon and baudrate\n";
  // The relative and absolute names of a directory get no advice line, unlike a missing file.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"etc/missing.cfg", missing_advice}, {"etc", ""}, {dir.file("etc"), ""}};
  for (const auto& [name, advice] : cases) {
    // kFrame is passed so that a configuration read successfully would decode the frame and exit
    // with status 0.
    const auto result = run_beastfeed({"-c", name, kFrame}, dir.path());
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "ERROR: Config: failed to open configuration file " + name + "!\n" +
                              advice + "ERROR: Unable to config file\n");
  }
}

// The file lives elsewhere; the log files it names are made in the working
// directory, and the beast.cfg there is not read.
TEST(CommandLineEndToEnd, RelativePathsInTheNamedFileFollowTheWorkingDirectory) {
  temp_dir dir;
  std::filesystem::create_directories(dir.file("etc"));
  std::filesystem::create_directories(dir.file("var/logs"));
  // The "./" and "//" in log_name check that such names still resolve against the working
  // directory.
  dir.write_file("etc/feeder.cfg", support::kMinimalConfig +
                                       "log_name = ./logs//beast.log\n"
                                       "adsb_log_name = logs/frames.log\n");
  // Set so that reading this file would change the output, if the program read it.
  dir.write_file("var/beast.cfg", "log_level = 9\n");
  // Runs once with a relative path and once with an absolute one, both from var.
  for (const std::string& config : lines{"../etc/feeder.cfg", dir.file("etc/feeder.cfg")}) {
    const auto result = run_beastfeed({"--config", config, kFrame}, dir.file("var"));
    EXPECT_EQ(result.status, 0) << config;
    // A single-frame run prints nothing on either stream.
    EXPECT_EQ(result.out + result.err, "") << config;
  }
  // Both runs appended to the same frame log under var, so it holds the frame twice.
  EXPECT_EQ(log_lines(dir.read_file("var/logs/frames.log")),
            (lines{kFrame + ";", kFrame + ";"}));
  EXPECT_EQ(log_lines(dir.read_file("var/logs/beast.log")).front(), "1 LOG OPENED.");
  // Nothing was created next to the configuration file.
  EXPECT_FALSE(dir.exists("etc/logs"));
  EXPECT_FALSE(dir.exists("etc/beast.log"));
}

}  // namespace
