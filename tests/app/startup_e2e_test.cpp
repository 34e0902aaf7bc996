// The binary's start-up, driven end to end in a temporary directory: what reaches
// the console, the log file and the serial line, and the exit status.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "support/config_text.h"
#include "support/loopback.h"
#include "support/log_lines.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using support::log_lines;
using support::run_beastfeed;
using support::temp_dir;

const std::string& kMinimalFile = support::kMinimalConfig;
const std::string kConsoleOnly = "log_name =\n";
const std::string kHomeLine = "Home location: 52.123402 21.567801";

using lines = std::vector<std::string>;

TEST(StartupEndToEnd, NoArgumentPrintsUsageBeforeReadingTheConfiguration) {
  temp_dir dir;  // no beast.cfg: the usage check comes first
  const auto result = run_beastfeed({}, dir.path());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Please specify input port. (i.e. /dev/ttyUSB0)\n");
  EXPECT_EQ(result.err, "");
}

TEST(StartupEndToEnd, MissingConfigurationFile) {
  temp_dir dir;
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ERROR: Config: failed to open configuration file beast.cfg!\n"
            "ERROR: beast.cfg: No such file or directory (looked for in " + dir.path() +
                "); copy the example beast.cfg.example from the source tree there and set "
                "home_lat, home_lon and baudrate\n"
            "ERROR: Unable to config file\n");
}

TEST(StartupEndToEnd, InvalidConfiguration) {
  temp_dir dir;
  dir.write_file("beast.cfg", "sbs port = 1\nlog_level = 4\n");
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(
      result.err,
      "ERROR: Config: line 1 is invalid, insert '=' between name and value!\n"
      "ERROR: Config error: parameter <tarvo_name> must be greater then 4 characters!\n"
      "ERROR: beast.cfg: tarvo_name is missing from the file; add a line such as \"tarvo_name =\" "
      "(nothing, or from 4 to 6 characters)\n"
      "ERROR: Unable to validate config file\n");
  EXPECT_FALSE(dir.exists("beast.log"));
}

// What a missing device is told: the serial devices the system has.
std::string serial_devices_present() {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator each("/dev/serial/by-id/", error), end;
       !error && each != end; each.increment(error)) {
    names.push_back(each->path().string());
  }
  if (names.empty()) return "there are no serial devices in /dev/serial/by-id/";
  std::sort(names.begin(), names.end());
  std::string text = "serial devices present:";
  for (const std::string& name : names) text += " " + name;
  return text;
}

// The message naming a device that cannot be opened.
std::string port_message(const temp_dir& dir) {
  return "Unable to open port: " + dir.file("ttyUSB9") + ": No such file or directory";
}

// The message and the line after it, as standard error shows them.
std::string port_messages_on_console(const std::string& device) {
  return "ERROR: Unable to open port: " + device + ": No such file or directory\nERROR: " +
         serial_devices_present() + "\n";
}

// Without a log file the console has every message, each once.
TEST(StartupEndToEnd, LogInAMissingDirectoryLeavesMessagesOnTheConsole) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + "log_name = missing/beast.log\n");
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kHomeLine + "\n");
  EXPECT_EQ(result.err,
            "ERROR: Unable to open log file\n" + port_messages_on_console(dir.file("ttyUSB9")));
}

// A message that ends the process reaches standard error as well as the log file.
TEST(StartupEndToEnd, MissingDeviceIsReportedInTheLogFileAndOnStandardError) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile);
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, port_messages_on_console(dir.file("ttyUSB9")));
  EXPECT_EQ(log_lines(dir.read_file("beast.log")),
            (lines{"1 LOG OPENED.", "1 " + kHomeLine, "2 " + port_message(dir),
                   "2 " + serial_devices_present()}));
}

// The threshold keeps the log file quiet, but the reason for the exit still shows.
TEST(StartupEndToEnd, LogLevelZeroKeepsOnlyTheOpeningLine) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + "log_level = 0\n");
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(log_lines(dir.read_file("beast.log")), (lines{"1 LOG OPENED."}));
  EXPECT_EQ(result.err, port_messages_on_console(dir.file("ttyUSB9")));
}

TEST(StartupEndToEnd, FrameLogThatCannotBeOpenedIsFatal) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + "adsb_log_name = missing/frames.log\n");
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "ERROR: Unable to open ADSB log file\n");
  EXPECT_EQ(log_lines(dir.read_file("beast.log")),
            (lines{"1 LOG OPENED.", "2 Unable to open ADSB log file"}));
}

// A frame given instead of a device: start-up goes through the configuration
// and the log, decodes it and ends with status 0.
const std::string kSingleFrame = "*5D4840D6A6B8C9";
const std::string kDevice = "<device>";  // stands for a device that is not there

struct message_case {
  const char* what;
  std::string file;      // beast.cfg; the system log goes to beast.log
  std::string argument;  // kSingleFrame or kDevice
  int status;
  std::string out;
  std::string err;
};

void PrintTo(const message_case& c, std::ostream* os) { *os << c.what; }

// The minimal file with the line starting with `key` replaced by `line` (or left
// out when `line` is empty).
std::string file_with(const std::string& key, const std::string& line) {
  std::string file = kMinimalFile;
  const std::size_t at = file.find(key);
  file.replace(at, file.find('\n', at) + 1 - at, line.empty() ? "" : line + "\n");
  return file;
}

const std::string kLatitudeAccepted =
    "decimal degrees with a point, such as 52.2297 (south and west below 0), from 5 to 15 "
    "characters";

class StartupMessages : public ::testing::TestWithParam<message_case> {};

// Each mistake a new owner makes in beast.cfg is told with the line that says
// what to do, after the message scripts know.
TEST_P(StartupMessages, SayWhatToDo) {
  const message_case& c = GetParam();
  temp_dir dir;
  dir.write_file("beast.cfg", c.file);
  const std::string device = dir.file("ttyUSB9");
  const auto result = run_beastfeed({c.argument == kDevice ? device : c.argument}, dir.path());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  std::string err = c.err;
  if (const std::size_t at = err.find(kDevice); at != std::string::npos) {
    err.replace(at, kDevice.size(), device);
  }
  EXPECT_EQ(result.err, err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupMessages,
    ::testing::Values(
        message_case{"MistypedKey", kMinimalFile + "sbs_prot = 31003\n", kSingleFrame, 0, "",
                     "WARNING: Config: beast.cfg line 7: unknown key sbs_prot is ignored; did "
                     "you mean `sbs_port`?\n"},
        message_case{"CommentAfterAValue", kMinimalFile + "sbs_port = 31003 # mine\n", kSingleFrame,
                     1, "",
                     "ERROR: Config error: parameter <sbs_port> is invalid!\n"
                     "ERROR: beast.cfg line 7: sbs_port = \"31003 # mine\": a comment may only "
                     "start a line\n"
                     "ERROR: Unable to validate config file\n"},
        message_case{"BaudrateWithAUnit", file_with("baudrate", "baudrate = 3M"), kSingleFrame, 1,
                     "",
                     "ERROR: Config error: parameter <baudrate> is invalid!\n"
                     "ERROR: beast.cfg line 3: baudrate = \"3M\": a whole number from 9600 to "
                     "4000000\n"
                     "ERROR: Unable to validate config file\n"},
        message_case{"LatitudeWithAComma", file_with("home_lat", "home_lat = 52,2297"),
                     kSingleFrame, 0, "",
                     "WARNING: Config: parameter <home_lat> is not wholly a number; 52.000000 "
                     "will be used\n"
                     "WARNING: beast.cfg line 1: home_lat = \"52,2297\": " +
                         kLatitudeAccepted + "\n"},
        message_case{"LatitudeWithALetter", file_with("home_lat", "home_lat = N52.2297"),
                     kSingleFrame, 0, "",
                     "WARNING: Config: parameter <home_lat> is not wholly a number; 0.000000 "
                     "will be used\n"
                     "WARNING: beast.cfg line 1: home_lat = \"N52.2297\": " +
                         kLatitudeAccepted + "\n"},
        message_case{
            "MissingHomeKey", file_with("home_lat", ""), kSingleFrame, 1, "",
            "ERROR: Config: mandatory parameter <home_lat> is missing!\n"
            "ERROR: beast.cfg: home_lat is missing from the file; add a line such as \"home_lat = "
            "52.2297\" (" +
                kLatitudeAccepted +
                ")\n"
                "ERROR: Unable to validate config file\n"},
        message_case{
            "DeviceWithoutBaudrate", file_with("baudrate", ""), kDevice, 1, "",
            "ERROR: Config: mandatory parameter <baudrate> is missing!\n"
            "ERROR: beast.cfg: baudrate is missing from the file; add a line such as \"baudrate = "
            "3000000\" (a whole number from 9600 to 4000000); a serial device needs "
            "it\n"}),
    [](const ::testing::TestParamInfo<message_case>& info) { return info.param.what; });

// A network feed has no line speed: the file may leave baudrate out.
TEST(StartupEndToEnd, FeedStartsWithoutABaudrate) {
  temp_dir dir;
  dir.write_file("beast.cfg", file_with("baudrate", ""));
  support::child_process feeder =
      support::start_beastfeed({"tcp:127.0.0.1:" + std::to_string(support::free_tcp_port())},
                               dir.path());
  const bool started = support::wait_until(
      [&] { return dir.read_file("beast.log").find("1 Process started.\n") != std::string::npos; },
      support::kProcessTimeout);
  EXPECT_TRUE(started) << "log: " << dir.read_file("beast.log") << "\nstderr: " << feeder.err();
  EXPECT_EQ(feeder.err(), "");
  feeder.kill_and_wait();
}

// A device the user may not open names the group that may, and how to join it.
// As root every device opens, so the feeder then runs as nobody (through
// setpriv); as anyone else the device is simply closed to its owner.
TEST(StartupEndToEnd, DeviceThatMayNotBeOpenedNamesItsGroup) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + kConsoleOnly);
  const std::string device = dir.file("ttyUSB9");
  dir.write_file("ttyUSB9", "");
  std::string program = BEASTFEED_BINARY;
  std::vector<std::string> arguments{device};
  if (::geteuid() == 0) {
    program = "/usr/bin/setpriv";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "needs " << program << " as root";
    const group* dialout = ::getgrnam("dialout");
    ASSERT_EQ(::chown(device.c_str(), 0, dialout != nullptr ? dialout->gr_gid : 20), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", BEASTFEED_BINARY, device};
  } else {
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
  }
  struct stat status {};
  ASSERT_EQ(::stat(device.c_str(), &status), 0);
  const group* owner = ::getgrgid(status.st_gid);
  const std::string name = owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
  const auto result = support::run_process(program, arguments, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ERROR: Unable to open log file\n"
                        "ERROR: Unable to open port: " + device + ": Permission denied\n"
                        "ERROR: " + device + " belongs to group " + name +
                            ": join it with \"sudo usermod -aG " + name +
                            " $USER\", then log in again\n");
}

// A frame followed by ";" or of a length no frame has is taken for a device path.
TEST(StartupEndToEnd, TextsThatAreNoFrameAreOpenedAsDevices) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + kConsoleOnly);
  for (const std::string argument : {"*5D4840D6A6B8C9;", "@5D4840D6A6B8C9", "*5D4840D6A6B8C"}) {
    const auto result = run_beastfeed({argument}, dir.path());
    EXPECT_EQ(result.status, 1) << argument;
    EXPECT_EQ(result.err, "ERROR: Unable to open log file\n" + port_messages_on_console(argument))
        << argument;
  }
}

TEST(StartupEndToEnd, SingleFramesAreDecodedWithoutADevice) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + "adsb_log_name = frames.log\n");
  const std::vector<std::string> frames{
      "*5D4840D6A6B8C9",
      "@0123456789AB5D4840D6A6B8C9",
      "*8D4840D6202CC371C32CE0576098",
      "@0123456789AB8D4840D6202CC371C32CE0576098",
  };
  for (const std::string& frame : frames) {
    const auto result = run_beastfeed({frame}, dir.path());
    EXPECT_EQ(result.status, 0) << frame;
    EXPECT_EQ(result.out + result.err, "") << frame;
  }
  const std::string log = dir.read_file("beast.log");
  EXPECT_EQ(log.find("Unable to open port"), std::string::npos);
  EXPECT_EQ(log.find("Process started."), std::string::npos);
  EXPECT_NE(log.find("1 ADSB LOG OPENED."), std::string::npos);
}

// The line as it looks before beastfeed takes it: cooked, echoing, 9600 baud.
termios cooked_line(const support::pseudo_terminal& line) {
  termios before = line.attributes();
  cfsetospeed(&before, B9600);
  cfsetispeed(&before, B9600);
  before.c_cflag = (before.c_cflag & ~static_cast<tcflag_t>(CRTSCTS | CLOCAL)) | HUPCL;
  before.c_iflag = ICRNL | IXON | BRKINT;
  before.c_oflag = OPOST | ONLCR;
  before.c_lflag = ECHO | ICANON | ISIG;
  before.c_cc[VMIN] = 0;
  before.c_cc[VTIME] = 5;
  return before;
}

struct line_case {
  const char* baudrate;
  speed_t expected_speed;
};

void PrintTo(const line_case& c, std::ostream* os) { *os << "baudrate " << c.baudrate; }

class StartupSerialLine : public ::testing::TestWithParam<line_case> {};

// The binary sets the line up, then keeps running until the reader ends; the
// attributes are read once "Process started." is logged, whether it still runs or not.
TEST_P(StartupSerialLine, IsSetUpAsARawReceiverLine) {
  temp_dir dir;
  support::pseudo_terminal line;
  line.set_attributes(cooked_line(line));
  std::string file = kMinimalFile;
  file.replace(file.find("115200"), 6, GetParam().baudrate);
  dir.write_file("beast.cfg", file);

  support::child_process feeder = support::start_beastfeed({line.slave_path()}, dir.path());
  const bool started = support::wait_until(
      [&] { return dir.read_file("beast.log").find("1 Process started.\n") != std::string::npos; },
      support::kProcessTimeout);
  ASSERT_TRUE(started) << "log: " << dir.read_file("beast.log") << "\nstderr: " << feeder.err();

  const termios after = line.attributes();
  EXPECT_EQ(cfgetospeed(&after), GetParam().expected_speed);
  const tcflag_t receiver_flags = CRTSCTS | CLOCAL | CREAD | CS8;
  EXPECT_EQ(after.c_cflag & receiver_flags, receiver_flags);
  EXPECT_EQ(after.c_cflag & HUPCL, static_cast<tcflag_t>(HUPCL));  // nothing cleared
  EXPECT_EQ(after.c_iflag, static_cast<tcflag_t>(IGNPAR));
  EXPECT_EQ(after.c_lflag, 0u);
  EXPECT_EQ(after.c_oflag, static_cast<tcflag_t>(OPOST | ONLCR));
  EXPECT_EQ(after.c_cc[VMIN], 1);
  EXPECT_EQ(after.c_cc[VTIME], 0);

  const auto log = log_lines(dir.read_file("beast.log"));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "1 " + kHomeLine);
  EXPECT_EQ(feeder.out() + feeder.err(), "");
  feeder.kill_and_wait();
}

INSTANTIATE_TEST_SUITE_P(Rates, StartupSerialLine,
                         ::testing::Values(line_case{"115200", B115200},
                                           line_case{"0x3D0900", B4000000},
                                           line_case{"100000", B9600}),
                         [](const ::testing::TestParamInfo<line_case>& info) {
                           return std::string("Baud") + info.param.baudrate;
                         });

// The web page's port held by another program is told with the key to change (the
// SBS-1 port: intake_e2e_test); the feeder runs on without its page.
TEST(StartupEndToEnd, HttpPortInUseNamesThePortAndTheKey) {
  support::tcp_port_holder holder;
  temp_dir dir;
  const std::string port = std::to_string(holder.port());
  dir.write_file("beast.cfg", kMinimalFile + "http_port = " + port + "\n");
  const std::string feed = "tcp:127.0.0.1:" + std::to_string(support::free_tcp_port());
  support::child_process feeder = support::start_beastfeed({feed}, dir.path());
  const std::string failure =
      " 2 Unable to start HTTP server on 0.0.0.0:" + port + ": Address already in use\n";
  const std::string advice =
      " 2 HTTP port " + port + ": Address already in use: set another http_port in beast.cfg\n";
  const bool told = support::wait_until(
      [&] { return dir.read_file("beast.log").find(advice) != std::string::npos; },
      support::kProcessTimeout);
  const std::string log = dir.read_file("beast.log");
  EXPECT_TRUE(told) << log;
  const std::size_t message = log.find(failure);
  ASSERT_NE(message, std::string::npos) << log;
  EXPECT_LT(message, log.find(advice));
  EXPECT_TRUE(feeder.running());
  feeder.kill_and_wait();
}

}  // namespace
