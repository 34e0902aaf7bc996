// beast.cfg through the real loader and validator: messages with their exact
// arguments and line numbers, the values every option ends up with.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/config.h"
#include "base/log.h"
#include "support/config_text.h"
#include "support/temp_dir.h"

namespace {

const std::string& kMinimalFile = support::kMinimalConfig;

// How far a file got: not loaded, loaded but refused by validation, or valid.
enum class config_verdict { unreadable, invalid, valid };
// Short names for the verdicts keep the case table below readable.
constexpr config_verdict kUnreadable = config_verdict::unreadable;
constexpr config_verdict kInvalid = config_verdict::invalid;
constexpr config_verdict kValid = config_verdict::valid;

// Lets GoogleTest print a verdict by name in failure output; the array is indexed by the enum's
// value, so its order must follow the enum.
void PrintTo(config_verdict verdict, std::ostream* os) {
  constexpr const char* kNames[] = {"unreadable", "invalid", "valid"};
  *os << kNames[static_cast<int>(verdict)];
}

struct outcome {
  // Stays kUnreadable when config_load fails, since validation is then never run.
  config_verdict verdict = kUnreadable;
  std::string console;  // what the configuration messages put on standard error
};

class ConfigTest : public ::testing::Test {
 protected:
  // Clearing the entries and the log state on both sides of each test keeps one test's keys from
  // counting as earlier duplicates in the next.
  void SetUp() override {
    config_clear();
    log_reset();
  }
  void TearDown() override {
    config_clear();
    log_reset();
  }

  // Writes text to beast.cfg in the temporary directory and captures standard error across both
  // passes, so console holds the load and validation messages in the order they were printed.
  outcome load_and_validate(const std::string& text) {
    dir_.write_file("beast.cfg", text);
    outcome result;
    ::testing::internal::CaptureStderr();
    // Validation runs only on a file that was opened and read; a false from config_validate marks
    // it invalid.
    if (config_load(dir_.file("beast.cfg").c_str())) {
      result.verdict = config_validate() ? kValid : kInvalid;
    }
    result.console = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // The file's name as the loader opened it, as the messages give it.
  std::string file_path() const { return dir_.file("beast.cfg"); }

  support::temp_dir dir_;
};

// One row of the message table: a name for the test, the whole file text, the expected verdict and
// the exact standard error expected.
struct message_case {
  const char* what;
  std::string file;
  config_verdict verdict;
  const char* console;  // "<file>" stands for the file's name as opened
};

// Prints only the case name, keeping long file texts out of GoogleTest's parameter listings.
void PrintTo(const message_case& c, std::ostream* os) { *os << c.what; }

// 7 + 240 + 16 = 263 characters, beyond the 254 that map_tiles allows.
const std::string kLongTileTemplate = "http://" + std::string(240, 't') + "/{z}/{x}/{y}.png";
// Built next to the template because the expected detail line repeats the whole value; kept as a
// std::string so the pointer the case takes from c_str() stays valid.
const std::string kLongTileTemplateMessages =
    "ERROR: Config error: parameter <map_tiles> must be less then 254 characters!\n"
    "ERROR: <file> line 1: map_tiles = \"" + kLongTileTemplate + "\": at most 254 characters\n";

// Runs each message_case through the fixture's load-and-validate path.
class ConfigMessages : public ConfigTest, public ::testing::WithParamInterface<message_case> {};

TEST_P(ConfigMessages, ReportsTheFirstProblemExactly) {
  const message_case& c = GetParam();
  const outcome result = load_and_validate(c.file);
  EXPECT_EQ(result.verdict, c.verdict);
  std::string expected = c.console;
  for (std::size_t at = expected.find("<file>"); at != std::string::npos;
       at = expected.find("<file>", at)) {
    expected.replace(at, 6, file_path());
  }
  EXPECT_EQ(result.console, expected);
}

std::string minimal_with(const std::string& extra) { return kMinimalFile + extra; }

// Erases from where key is first found through the following newline, which drops that key's whole
// line when the key begins it.
std::string minimal_without(const std::string& key) {
  std::string text = kMinimalFile;
  const std::size_t at = text.find(key);
  text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

// 4,294,967,296 + 115,200: taken modulo 2^32 it would become the valid 115200, so the case shows
// the loader refuses it instead.
const std::string k4294967296Plus115200 = "4295082496";

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigMessages,
    ::testing::Values(
        message_case{"MinimalFileIsValid", kMinimalFile, kValid, ""},
        message_case{"DefaultsAreValidatedLikeValues", "log_level = 4\n", kInvalid,
                     "ERROR: Config error: parameter <tarvo_name> must be greater then 4 "
                     "characters!\n"
                     "ERROR: <file>: tarvo_name is missing from the file; add a line such as "
                     "\"tarvo_name =\" "
                     "(nothing, or from 4 to 6 characters)\n"},
        message_case{"LaterDuplicateWithoutValueIsIgnored", minimal_with("home_lat =\n"), kValid,
                     ""},
        message_case{"MandatoryKeyWithoutValueComesFirst", "home_lat =\n" + kMinimalFile, kInvalid,
                     "ERROR: Config: mandatory parameter <home_lat> is missing!\n"
                     "ERROR: <file> line 1: home_lat = \"\": decimal degrees with a point, such as "
                     "52.2297 (south and west below 0), from 5 to 15 characters\n"},
        message_case{"MandatoryNameAlone", "log_level\n" + kMinimalFile, kInvalid,
                     "ERROR: Config: mandatory parameter <log_level> is missing!\n"
                     "ERROR: <file> line 1: log_level = \"\": a whole number from 0 to 5\n"},
        message_case{
            "MissingHomeLatIsSaidToBeMissing", minimal_without("home_lat"), kInvalid,
            "ERROR: Config: mandatory parameter <home_lat> is missing!\n"
            "ERROR: <file>: home_lat is missing from the file; add a line such as \"home_lat = "
            "52.2297\" (decimal degrees with a point, such as 52.2297 (south and west "
            "below 0), from 5 to 15 characters)\n"},
        // A network feed has no line speed; start-up asks for it for a device.
        message_case{"MissingBaudrateIsLeftForStartUp", minimal_without("baudrate"), kValid, ""},
        message_case{"BaudrateWithAUnit", "baudrate = 3M\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <baudrate> is invalid!\n"
                     "ERROR: <file> line 1: baudrate = \"3M\": a whole number from 9600 to "
                     "4000000\n"},
        message_case{"MistypedKeyIsNamedWithTheKeyItMeans",
                     minimal_with("sbs_prot = 31003\nsbs_out = yes\nHTTP_PORTS = 8080\n"
                                  "tarov_nme = STN1\n"),
                     kValid,
                     "WARNING: Config: <file> line 7: unknown key sbs_prot is ignored; did you "
                     "mean `sbs_port`?\n"
                     "WARNING: Config: <file> line 9: unknown key HTTP_PORTS is ignored; did you "
                     "mean `http_port`?\n"
                     "WARNING: Config: <file> line 10: unknown key tarov_nme is ignored; did you "
                     "mean `tarvo_name`?\n"},
        message_case{"UnknownKeyFarFromAnyIsNamedAlone", minimal_with("colour = red\n"), kValid,
                     "WARNING: Config: <file> line 7: unknown key colour is ignored\n"},
        message_case{"LatitudeWithACommaIsCutAtIt", "home_lat = 52,2297\n" + kMinimalFile, kValid,
                     "WARNING: Config: parameter <home_lat> is not wholly a number; 52.000000 "
                     "will be used\n"
                     "WARNING: <file> line 1: home_lat = \"52,2297\": decimal degrees with a "
                     "point, such as 52.2297 (south and west below 0), from 5 to 15 characters\n"},
        message_case{"LatitudeWithALetterIsZero", "home_lat = N52.2297\n" + kMinimalFile, kValid,
                     "WARNING: Config: parameter <home_lat> is not wholly a number; 0.000000 "
                     "will be used\n"
                     "WARNING: <file> line 1: home_lat = \"N52.2297\": decimal degrees with a "
                     "point, such as 52.2297 (south and west below 0), from 5 to 15 characters\n"},
        message_case{"LongitudeWithTrailingTextKeepsItsNumber",
                     "home_lon = -0.1276 W\n" + kMinimalFile, kValid,
                     "WARNING: Config: parameter <home_lon> is not wholly a number; -0.127600 "
                     "will be used\n"
                     "WARNING: <file> line 1: home_lon = \"-0.1276 W\": decimal degrees with a "
                     "point, such as 52.2297 (south and west below 0), from 5 to 15 characters\n"},
        message_case{"StationNameOfFourPasses", minimal_with("tarvo_name = ABCD\n"), kValid, ""},
        message_case{
            "StationNameOfThreeFails", "tarvo_name = ABC\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <tarvo_name> must be greater then 4 "
            "characters!\n"
            "ERROR: <file> line 1: tarvo_name = \"ABC\": nothing, or from 4 to 6 characters\n"},
        message_case{
            "StationNameOfSevenFails", "tarvo_name = ABCDEFG\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <tarvo_name> must be less then 6 "
            "characters!\n"
            "ERROR: <file> line 1: tarvo_name = \"ABCDEFG\": nothing, or from 4 to 6 characters\n"},
        message_case{"TrailingTextIsNotAComment", "sbs_port = 30003 # local\n" + kMinimalFile,
                     kInvalid,
                     "ERROR: Config error: parameter <sbs_port> is invalid!\n"
                     "ERROR: <file> line 1: sbs_port = \"30003 # local\": a comment may only start "
                     "a line\n"},
        message_case{"IntegerWithoutValue", "sbs_port =\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <sbs_port> is invalid!\n"
                     "ERROR: <file> line 1: sbs_port = \"\": a whole number from 1024 to 65535\n"},
        message_case{"IntegerBelowMinimum", "log_level = -1\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_level> must be greater then 0!\n"
                     "ERROR: <file> line 1: log_level = \"-1\": a whole number from 0 to 5\n"},
        message_case{"IntegerAboveMaximum", "log_level = 6\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_level> must be less then 5!\n"
                     "ERROR: <file> line 1: log_level = \"6\": a whole number from 0 to 5\n"},
        message_case{
            "PortBelowMinimum", "quv_udp_port = 1023\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <quv_udp_port> must be greater then "
            "1024!\n"
            "ERROR: <file> line 1: quv_udp_port = \"1023\": a whole number from 1024 to 65535\n"},
        message_case{
            "PortAboveMaximum", "sbs_port = 65536\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <sbs_port> must be less then 65535!\n"
            "ERROR: <file> line 1: sbs_port = \"65536\": a whole number from 1024 to 65535\n"},
        message_case{
            "BaudrateAboveMaximum", "baudrate = 4000001\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <baudrate> must be less then 4000000!\n"
            "ERROR: <file> line 1: baudrate = \"4000001\": a whole number from 9600 to 4000000\n"},
        message_case{"IntegerWithPlusSign", "log_level = +1\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_level> is invalid!\n"
                     "ERROR: <file> line 1: log_level = \"+1\": a whole number from 0 to 5\n"},
        message_case{"MinusSignWithoutDigits", "log_level = -\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_level> is invalid!\n"
                     "ERROR: <file> line 1: log_level = \"-\": a whole number from 0 to 5\n"},
        message_case{"NegativeHexIsNotHex", "log_level = -0x1\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_level> is invalid!\n"
                     "ERROR: <file> line 1: log_level = \"-0x1\": a whole number from 0 to 5\n"},
        message_case{"BadHexDigit", "log_level = 0x1g\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_level> is invalid!\n"
                     "ERROR: <file> line 1: log_level = \"0x1g\": a whole number from 0 to 5\n"},
        // Values that do not fit in 32 bits are refused instead of wrapping into range.
        message_case{"DecimalBeyond32BitsDoesNotWrap",
                     "baudrate = " + k4294967296Plus115200 + "\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <baudrate> is invalid!\n"
                     "ERROR: <file> line 1: baudrate = \"4295082496\": a whole number from 9600 to "
                     "4000000\n"},
        message_case{"HexBeyond32BitsDoesNotWrap", "baudrate = 0x10001C200\n" + kMinimalFile,
                     kInvalid,
                     "ERROR: Config error: parameter <baudrate> is invalid!\n"
                     "ERROR: <file> line 1: baudrate = \"0x10001C200\": a whole number from 9600 "
                     "to 4000000\n"},
        message_case{
            "HexBeyondSigned32Bits", "log_level = 0xFFFFFFFF\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <log_level> is invalid!\n"
            "ERROR: <file> line 1: log_level = \"0xFFFFFFFF\": a whole number from 0 to 5\n"},
        message_case{
            "LargestIntegerIsCheckedAgainstBounds", "log_level = 2147483647\n" + kMinimalFile,
            kInvalid,
            "ERROR: Config error: parameter <log_level> must be less then 5!\n"
            "ERROR: <file> line 1: log_level = \"2147483647\": a whole number from 0 to 5\n"},
        message_case{
            "OneBeyondLargestInteger", "log_level = 2147483648\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <log_level> is invalid!\n"
            "ERROR: <file> line 1: log_level = \"2147483648\": a whole number from 0 to 5\n"},
        message_case{
            "SmallestIntegerIsCheckedAgainstBounds", "log_level = -2147483648\n" + kMinimalFile,
            kInvalid,
            "ERROR: Config error: parameter <log_level> must be greater then 0!\n"
            "ERROR: <file> line 1: log_level = \"-2147483648\": a whole number from 0 to 5\n"},
        message_case{
            "OneBelowSmallestInteger", "log_level = -2147483649\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <log_level> is invalid!\n"
            "ERROR: <file> line 1: log_level = \"-2147483649\": a whole number from 0 to 5\n"},
        message_case{"ManyDigits", "sbs_port = 000000000000000000030003\n" + kMinimalFile, kValid,
                     ""},
        message_case{"BooleanOnIsInvalid", "sbs_out = on\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <sbs_out> is invalid!\n"
                     "ERROR: <file> line 1: sbs_out = \"on\": yes or no\n"},
        message_case{"BooleanWithoutValue", "log_debug =\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_debug> is invalid!\n"
                     "ERROR: <file> line 1: log_debug = \"\": yes or no\n"},
        message_case{
            "UdpAddressTooLong", "quv_udp_ip = 192.168.100.100.1\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <quv_udp_ip> must be less then 16 "
            "characters!\n"
            "ERROR: <file> line 1: quv_udp_ip = \"192.168.100.100.1\": at most 16 characters\n"},
        message_case{"PasswordTooShort", "tarvo_password = abc\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <tarvo_password> must be greater then 4 "
                     "characters!\n"
                     "ERROR: <file> line 1: tarvo_password = \"abc\": nothing, or from 4 to 10 "
                     "characters\n"},
        message_case{"LoginTooLong", "tarvo_login = abcdefghijk\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <tarvo_login> must be less then 10 "
                     "characters!\n"
                     "ERROR: <file> line 1: tarvo_login = \"abcdefghijk\": nothing, or from 4 to "
                     "10 characters\n"},
        message_case{
            "HomeLongitudeTooLong", "home_lon = 21.5678000000000000\n" + kMinimalFile, kInvalid,
            "ERROR: Config error: parameter <home_lon> must be less then 15 "
            "characters!\n"
            "ERROR: <file> line 1: home_lon = \"21.5678000000000000\": decimal degrees with a "
            "point, such as 52.2297 (south and west below 0), from 5 to 15 characters\n"},
        message_case{"TileTemplateTooLong",
                     "map_tiles = " + kLongTileTemplate + "\n" + kMinimalFile,
                     kInvalid,
                     kLongTileTemplateMessages.c_str()},
        message_case{"OnlyTheFirstProblemIsReported",
                     "log_level = 9\nsbs_port = 1\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_level> must be less then 5!\n"
                     "ERROR: <file> line 1: log_level = \"9\": a whole number from 0 to 5\n"},
        message_case{"TableOrderDecidesWhichIsFirst",
                     "sbs_port = 1\nlog_level = 9\n" + kMinimalFile, kInvalid,
                     "ERROR: Config error: parameter <log_level> must be less then 5!\n"
                     "ERROR: <file> line 2: log_level = \"9\": a whole number from 0 to 5\n"}),
    [](const ::testing::TestParamInfo<message_case>& info) { return info.param.what; });

// The load pass reports bad lines with their numbers and carries on.
TEST_F(ConfigTest, BadLinesAreReportedWithTheirNumbersAndSkipped) {
  const std::string file = "# comment\n"
                           "\n"
                           "sbs port = 1\n" +           // line 3
                           std::string(4095, 'x') +     // line 4
                           "\n"
                           "log_level 4\n" +            // line 5
                           kMinimalFile;
  const outcome result = load_and_validate(file);
  // Bad lines only produce messages while loading; the file is still valid because the minimal
  // lines follow them.
  EXPECT_EQ(result.verdict, kValid);
  EXPECT_EQ(result.console,
            "ERROR: Config: line 3 is invalid, insert '=' between name and value!\n"
            "ERROR: Config: line 4 is too long, skipped!\n"
            "ERROR: Config: line 5 is invalid, insert '=' between name and value!\n");
  // 3 is the default, showing that the skipped "log_level 4" was not read.
  EXPECT_EQ(config().log_level, 3);
}

// Pads text with spaces to exactly length characters; length must not be below the text's size.
std::string padded_line(const std::string& text, std::size_t length) {
  return text + std::string(length - text.size(), ' ');
}

// 4,094 characters before the newline is read in full; the padding spaces are trimmed, leaving
// 30004.
TEST_F(ConfigTest, LineOf4094CharactersIsAccepted) {
  const outcome result =
      load_and_validate(padded_line("sbs_port = 30004", 4094) + "\n" + kMinimalFile);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.verdict, kValid);
  EXPECT_EQ(config().sbs_port, 30004);
}

// One character more and the whole line is skipped with a message, so sbs_port keeps 30003.
TEST_F(ConfigTest, LineOf4095CharactersIsRefused) {
  const outcome result =
      load_and_validate(kMinimalFile + padded_line("sbs_port = 30004", 4095) + "\n");
  EXPECT_EQ(result.console, "ERROR: Config: line 7 is too long, skipped!\n");
  EXPECT_EQ(result.verdict, kValid);
  EXPECT_EQ(config().sbs_port, 30003);
}

// A '\r' before the newline uses one of the 4,094 characters: 4,093 plus '\r' is read, 4,094 plus
// '\r' is not.
TEST_F(ConfigTest, CarriageReturnCountsTowardsTheLimit) {
  const outcome accepted =
      load_and_validate(padded_line("sbs_port = 30004", 4093) + "\r\n" + kMinimalFile);
  EXPECT_EQ(accepted.console, "");
  EXPECT_EQ(config().sbs_port, 30004);

  // Cleared first because the earlier 30004 entry would otherwise win as the first of two sbs_port
  // keys.
  config_clear();
  const outcome refused =
      load_and_validate(padded_line("sbs_port = 30004", 4094) + "\r\n" + kMinimalFile);
  EXPECT_EQ(refused.console, "ERROR: Config: line 1 is too long, skipped!\n");
  EXPECT_EQ(config().sbs_port, 30003);
}

// A final line with no newline is still parsed, here giving 30005.
TEST_F(ConfigTest, LastLineWithoutNewlineIsRead) {
  const outcome result = load_and_validate(kMinimalFile + "sbs_port = 30005");
  EXPECT_EQ(result.verdict, kValid);
  EXPECT_EQ(config().sbs_port, 30005);
}

TEST_F(ConfigTest, CrLfLinesReadLikeLfLines) {
  std::string crlf;
  // Every '\n' becomes "\r\n", and the checks below show that no '\r' is left on the stored
  // values.
  for (const char c : kMinimalFile + "log_name = my.log\nquv_udp_ip = 10.0.0.1\n") {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const outcome result = load_and_validate(crlf);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.verdict, kValid);
  EXPECT_STREQ(config().home_lat, "52.1234");
  EXPECT_STREQ(config().log_name, "my.log");
  EXPECT_STREQ(config().quv_udp_ip, "10.0.0.1");
  EXPECT_EQ(config().baudrate, 115200);
}

// With only the minimal file each option takes its default, and optional strings that are left out
// are null pointers rather than empty strings.
TEST_F(ConfigTest, DefaultsFillWhatTheFileLeavesOut) {
  ASSERT_EQ(load_and_validate(kMinimalFile).verdict, kValid);
  const config_values& values = config();
  EXPECT_EQ(values.log_level, 3);
  EXPECT_STREQ(values.log_name, "beast.log");
  EXPECT_EQ(values.log_debug, 0);
  EXPECT_EQ(values.quv_udp_ip, nullptr);
  EXPECT_EQ(values.tarvo_name, nullptr);
  EXPECT_EQ(values.tarvo_login, nullptr);
  EXPECT_EQ(values.tarvo_password, nullptr);
  EXPECT_EQ(values.quv_udp_port, 9742);
  EXPECT_EQ(values.adsb_log_name, nullptr);
  EXPECT_EQ(values.sbs_out, 0);
  EXPECT_EQ(values.sbs_port, 30003);
  EXPECT_STREQ(values.home_lat, "52.1234");
  EXPECT_STREQ(values.home_lon, "21.5678");
  EXPECT_EQ(values.baudrate, 115200);
  EXPECT_EQ(values.stats_file, nullptr);
}

// Every key is set at once with no message; "true" counts as yes, and stats_file comes back
// resolved, with the doubled slash and "./" removed.
TEST_F(ConfigTest, EveryKeyTakesItsValue) {
  const outcome result = load_and_validate(
      "log_level = 5\nlog_name = sys.log\nlog_debug = yes\nquv_udp_ip = 127.0.0.1\n"
      "tarvo_name = STN1\ntarvo_login = user\ntarvo_password = secret\nquv_udp_port = 2000\n"
      "adsb_log_name = frames.log\nsbs_out = true\nsbs_port = 40000\nhome_lat = -33.8688\n"
      "home_lon = 151.2093\nbaudrate = 3000000\nstats_file = metrics//./beastfeed.prom\n");
  ASSERT_EQ(result.console, "");
  const config_values& values = config();
  EXPECT_EQ(values.log_level, 5);
  EXPECT_STREQ(values.log_name, "sys.log");
  EXPECT_EQ(values.log_debug, 1);
  EXPECT_STREQ(values.quv_udp_ip, "127.0.0.1");
  EXPECT_STREQ(values.tarvo_name, "STN1");
  EXPECT_STREQ(values.tarvo_login, "user");
  EXPECT_STREQ(values.tarvo_password, "secret");
  EXPECT_EQ(values.quv_udp_port, 2000);
  EXPECT_STREQ(values.adsb_log_name, "frames.log");
  EXPECT_EQ(values.sbs_out, 1);
  EXPECT_EQ(values.sbs_port, 40000);
  EXPECT_STREQ(values.home_lat, "-33.8688");
  EXPECT_STREQ(values.home_lon, "151.2093");
  EXPECT_EQ(values.baudrate, 3000000);
  EXPECT_STREQ(values.stats_file, "metrics/beastfeed.prom");
}

TEST_F(ConfigTest, NamesIgnoreLetterCaseAndHexIsAccepted) {
  // 0x7533 is 30003 and 0X1c200 is 115200: the case of the name, of the prefix's x and of the hex
  // digits does not matter.
  ASSERT_EQ(load_and_validate("SBS_PORT = 0x7533\nBaudRate = 0X1c200\n" + kMinimalFile).console,
            "");
  EXPECT_EQ(config().sbs_port, 30003);
  EXPECT_EQ(config().baudrate, 115200);
}

TEST_F(ConfigTest, HexPrefixAloneIsZero) {
  // A bare "0x" with no digits is read as 0, which lies within log_level's range of 0 to 5.
  ASSERT_EQ(load_and_validate("log_level = 0x\n" + kMinimalFile).verdict, kValid);
  EXPECT_EQ(config().log_level, 0);
}

TEST_F(ConfigTest, FirstOfDuplicateKeysCounts) {
  ASSERT_EQ(load_and_validate("sbs_port = 9742\n" + kMinimalFile + "sbs_port = 30003\n").verdict,
            kValid);
  EXPECT_EQ(config().sbs_port, 9742);
}

TEST_F(ConfigTest, BooleanWordsIgnoreLetterCase) {
  // Only these spellings, in any letter case, are booleans; "on" is refused in the message table.
  const std::vector<std::pair<const char*, int>> words{
      {"0", 0}, {"no", 0}, {"NO", 0}, {"false", 0}, {"False", 0},
      {"1", 1}, {"yes", 1}, {"Yes", 1}, {"true", 1}, {"TRUE", 1}};
  for (const auto& [word, expected] : words) {
    // Cleared each round, since an sbs_out entry from an earlier round would otherwise be the
    // first one and the one read.
    config_clear();
    const outcome result =
        load_and_validate("sbs_out = " + std::string(word) + "\n" + kMinimalFile);
    EXPECT_EQ(result.verdict, kValid) << word;
    EXPECT_EQ(config().sbs_out, expected) << word;
  }
}

TEST_F(ConfigTest, EmptyUploadKeysLeaveNoCredentials) {
  // With the minimal file the three upload keys end up as null pointers, not empty strings.
  ASSERT_EQ(load_and_validate(kMinimalFile).verdict, kValid);
  EXPECT_EQ(config().tarvo_name, nullptr);
  EXPECT_EQ(config().tarvo_login, nullptr);
  EXPECT_EQ(config().tarvo_password, nullptr);
}

TEST_F(ConfigTest, LineLayouts) {
  // A comment may be indented, a whitespace-only line is skipped, spaces around '=' are optional,
  // blanks at either end of a value are trimmed while inner spaces and '#' stay, and quotes are
  // kept as characters.
  const outcome result = load_and_validate(
      "\t  # indented comment\n"
      "#sbs_port = 1\n"
      "   \t \n"
      "quv_udp_ip=1.2.3.4\n"
      "log_name\t=\t a b # c \t \n"
      "tarvo_name= \"Q#\"\n" +
      kMinimalFile);
  ASSERT_EQ(result.console, "");
  EXPECT_EQ(config().sbs_port, 30003);
  EXPECT_STREQ(config().quv_udp_ip, "1.2.3.4");
  EXPECT_STREQ(config().log_name, "a b # c");
  EXPECT_STREQ(config().tarvo_name, "\"Q#\"");
}

TEST_F(ConfigTest, LineStartingWithEqualsStoresAnEmptyName) {
  // A line that starts with '=' is kept as an entry with an empty name, and validation still
  // passes.
  ASSERT_EQ(load_and_validate("= 7\n" + kMinimalFile).verdict, kValid);
  EXPECT_TRUE(config_has(""));
  EXPECT_STREQ(config_get("", nullptr), "7");
}

TEST_F(ConfigTest, EmptyLogNameLeavesTheSystemLogUnnamed) {
  // An empty log_name is stored as a null pointer rather than as an empty string.
  ASSERT_EQ(load_and_validate("log_name =\n" + kMinimalFile).verdict, kValid);
  EXPECT_EQ(config().log_name, nullptr);
}

TEST_F(ConfigTest, MissingFileIsReported) {
  ::testing::internal::CaptureStderr();
  // The file is never written, so config_load fails before any parsing.
  const std::string path = dir_.file("absent.cfg");
  EXPECT_FALSE(config_load(path.c_str()));
  // Two lines: the open failure, then the path with the system's error text and the directory
  // searched, naming the example file to copy there.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: Config: failed to open configuration file " + path + "!\n"
            "ERROR: " + path + ": No such file or directory (looked for in " + dir_.path() +
            "); copy the example beast.cfg.example from the source tree there and set "
            "home_lat, home_lon and baudrate\n");
}

// A value as written in the file and the path it is expected to be stored as.
struct path_case {
  const char* value;
  const char* resolved;
};

// Shows the mapping in GoogleTest's parameter output.
void PrintTo(const path_case& c, std::ostream* os) { *os << c.value << " -> " << c.resolved; }

class ConfigPaths : public ConfigTest, public ::testing::WithParamInterface<path_case> {};

// Both path keys get the same value, and both the typed values and the raw entry read through
// config_get must come back resolved.
TEST_P(ConfigPaths, AreResolvedFromTheWorkingDirectory) {
  const outcome result = load_and_validate(kMinimalFile + "adsb_log_name = " +
                                           GetParam().value + "\nlog_name = " +
                                           GetParam().value + "\n");
  ASSERT_EQ(result.console, "");
  EXPECT_STREQ(config().adsb_log_name, GetParam().resolved);
  EXPECT_STREQ(config().log_name, GetParam().resolved);
  // The entry list holds the resolved path too.
  EXPECT_STREQ(config_get("adsb_log_name", nullptr), GetParam().resolved);
}

// Doubled slashes collapse and "./" segments are dropped, but ".." is left as written, a trailing
// '/' or '.' stays, a lone "." is kept, and names that merely start with dots are untouched.
INSTANTIATE_TEST_SUITE_P(Table, ConfigPaths,
                         ::testing::Values(path_case{"beast.log", "beast.log"},
                                           path_case{"logs//frames.txt", "logs/frames.txt"},
                                           path_case{"./x/./y", "x/y"},
                                           path_case{"../x", "../x"},
                                           path_case{"a/../b", "a/../b"},
                                           path_case{"/var/log//beast.log", "/var/log/beast.log"},
                                           path_case{"//a///b", "/a/b"},
                                           path_case{"/./a/.", "/a/."},
                                           path_case{".hidden/..x", ".hidden/..x"},
                                           path_case{"dir/", "dir/"},
                                           path_case{".", "."}));

TEST_F(ConfigTest, ResolvedPathLengthIsBounded) {
  // A name of 254 characters is accepted as typed.
  ASSERT_EQ(load_and_validate(kMinimalFile + "log_name = " + std::string(254, 'p') + "\n").console,
            "");
  EXPECT_EQ(std::string(config().log_name).size(), 254u);

  // The limit applies to the resolved path: "./" does not count.
  config_clear();
  // "./" plus 254 characters resolves to 254 characters and is accepted.
  ASSERT_EQ(
      load_and_validate(kMinimalFile + "log_name = ./" + std::string(254, 'p') + "\n").console,
      "");

  config_clear();
  // "/" plus 254 characters resolves to 255; the file is invalid and only one message is printed,
  // with no line detail.
  const outcome result =
      load_and_validate(kMinimalFile + "log_name = /" + std::string(254, 'p') + "\n");
  EXPECT_EQ(result.verdict, kInvalid);
  EXPECT_EQ(result.console,
            "ERROR: Config error: parameter <log_name> is invalid. Resulting path must be less "
            "then 254 characters!\n");
}

TEST_F(ConfigTest, SetReplacesTheFirstEntryOrAppends) {
  // config_add keeps "Key" and "key" as separate entries; config_set then matches regardless of
  // case and replaces the first, which is the one config_get reads.
  ASSERT_TRUE(config_add("Key", "one"));
  ASSERT_TRUE(config_add("key", "two"));
  EXPECT_TRUE(config_set("KEY", "three"));
  EXPECT_STREQ(config_get("key", "fallback"), "three");
  // Setting a null value still creates the entry, so config_get returns that null instead of the
  // fallback.
  EXPECT_TRUE(config_set("other", nullptr));
  EXPECT_TRUE(config_has("OTHER"));
  EXPECT_EQ(config_get("other", "fallback"), nullptr);
  // Only a key with no entry at all yields the fallback.
  EXPECT_STREQ(config_get("missing", "fallback"), "fallback");
  config_clear();
  EXPECT_FALSE(config_has("key"));
}

// The commented example that ships beside the sources is a working configuration.
TEST_F(ConfigTest, ShippedExampleIsValid) {
  // BEASTFEED_SOURCE_DIR is a string macro naming the source tree, so the example is read from
  // there rather than from the working directory.
  const std::filesystem::path example =
      std::filesystem::path(BEASTFEED_SOURCE_DIR) / "beast.cfg.example";
  const std::string text = support::read_whole_file(example.string());
  // An empty read stops the test here with the path, instead of going on to report validation
  // errors for an empty file.
  ASSERT_FALSE(text.empty()) << example;
  const outcome result = load_and_validate(text);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.verdict, kValid);
  // The example sets a 3,000,000 baud line and turns SBS output on, unlike the minimal file's
  // 115200 and the default of off.
  EXPECT_EQ(config().baudrate, 3000000);
  EXPECT_EQ(config().sbs_out, 1);
}

}  // namespace
