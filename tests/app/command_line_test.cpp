// Parsing the command line: which action, which configuration file, which device.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// One row of the parse table: the arguments after the program name and the four fields every parse
// result is compared on; `name` also becomes the test's name.
struct parse_case {
  const char* name;
  std::vector<std::string> arguments;
  command_action action;
  std::string config_file;
  std::string target;
  std::string error_message;
};

// Lets GoogleTest print a failing case by its name rather than as raw struct bytes.
void PrintTo(const parse_case& c, std::ostream* os) { *os << c.name; }

class CommandLineParse : public ::testing::TestWithParam<parse_case> {};

// All four fields are compared in every case. So an error case also pins that the target is empty
// and the configuration file stays at the default, and a help case pins the target read before the
// option.
TEST_P(CommandLineParse, GivesActionFileAndDevice) {
  const parse_case& c = GetParam();
  const command_line parsed = parse_command_line(c.arguments);
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.config_file, c.config_file);
  EXPECT_EQ(parsed.target, c.target);
  EXPECT_EQ(parsed.error_message, c.error_message);
}

// Short aliases that keep each row of the table readable.
constexpr auto kRun = command_action::run;
constexpr auto kHelp = command_action::show_help;
constexpr auto kVersion = command_action::show_version;
constexpr auto kNoTarget = command_action::no_target;
constexpr auto kError = command_action::error;
// The configuration file expected whenever no -c or --config takes effect.
const std::string kDefault = "beast.cfg";
// A frame text is taken as the target like a device path, so a leading '*' does not mark an
// option.
const std::string kFrame = "*8D4840D6202CC371C32CE0576098";

// The rows show these rules. The first argument that does not start with '-' is the target, and
// later ones are ignored. Options may come before or after it, and the last -c counts. After "--",
// a dash-led argument is the target. Help or version ends parsing, so a later "--bogus" or
// "--help" is not looked at. A missing file name or an unknown option clears the target. The last
// lambda names each generated test after `name`, so names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    ::testing::Values(
        parse_case{"Nothing", {}, kNoTarget, kDefault, "", ""},
        parse_case{"DeviceOnly", {"/dev/ttyUSB0"}, kRun, kDefault, "/dev/ttyUSB0", ""},
        parse_case{"FrameOnly", {kFrame}, kRun, kDefault, kFrame, ""},
        parse_case{"TimeStampedFrame", {"@0123456789AB5D4840D6A6B8C9"}, kRun, kDefault,
                   "@0123456789AB5D4840D6A6B8C9", ""},
        parse_case{"NetworkFeed", {"tcp:127.0.0.1:30005"}, kRun, kDefault,
                   "tcp:127.0.0.1:30005", ""},
        parse_case{"FurtherArgumentsIgnored", {"/dev/ttyUSB0", "x", "y"}, kRun, kDefault,
                   "/dev/ttyUSB0", ""},
        parse_case{"ShortConfig", {"-c", "/etc/b.cfg", "/dev/ttyUSB0"}, kRun, "/etc/b.cfg",
                   "/dev/ttyUSB0", ""},
        parse_case{"LongConfig", {"--config", "b.cfg", "/dev/ttyACM0"}, kRun, "b.cfg",
                   "/dev/ttyACM0", ""},
        parse_case{"LongConfigWithEquals", {"--config=etc/b.cfg", kFrame}, kRun, "etc/b.cfg",
                   kFrame, ""},
        parse_case{"ConfigAfterDevice", {"/dev/ttyUSB0", "-c", "b.cfg"}, kRun, "b.cfg",
                   "/dev/ttyUSB0", ""},
        parse_case{"LastConfigCounts", {"-c", "a.cfg", "-c", "b.cfg", "d"}, kRun, "b.cfg", "d",
                   ""},
        parse_case{"ConfigWithoutDevice", {"-c", "b.cfg"}, kNoTarget, "b.cfg", "", ""},
        parse_case{"DashesEndOptions", {"--", "-odd-device"}, kRun, kDefault, "-odd-device",
                   ""},
        parse_case{"Help", {"--help"}, kHelp, kDefault, "", ""},
        parse_case{"ShortHelp", {"-h"}, kHelp, kDefault, "", ""},
        parse_case{"HelpWinsOverDevice", {"/dev/ttyUSB0", "--help", "--bogus"}, kHelp,
                   kDefault, "/dev/ttyUSB0", ""},
        parse_case{"Version", {"--version"}, kVersion, kDefault, "", ""},
        parse_case{"ShortVersion", {"-V", "--help"}, kVersion, kDefault, "", ""},
        parse_case{"ConfigNeedsAFile", {"/dev/ttyUSB0", "-c"}, kError, kDefault, "",
                   "option -c needs a file name"},
        parse_case{"LongConfigNeedsAFile", {"--config"}, kError, kDefault, "",
                   "option --config needs a file name"},
        parse_case{"UnknownLongOption", {"--verbose", "/dev/ttyUSB0"}, kError, kDefault, "",
                   "unknown option --verbose"},
        parse_case{"UnknownShortOption", {"-x"}, kError, kDefault, "", "unknown option -x"},
        parse_case{"LoneDash", {"-"}, kError, kDefault, "", "unknown option -"}),
    [](const ::testing::TestParamInfo<parse_case>& info) { return std::string(info.param.name); });

// The expected text is the program name, a space, the build's BEASTFEED_VERSION and a newline.
TEST(CommandLineText, VersionNamesTheProgramAndTheBuildVersion) {
  EXPECT_EQ(version_text(), std::string("beastfeed ") + BEASTFEED_VERSION + "\n");
}

}  // namespace
