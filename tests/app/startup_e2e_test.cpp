// The binary's start-up, driven end to end in a temporary directory: what reaches
// the console, the log file and the serial line, and the exit status.

#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/config_text.h"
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
            "ERROR: Unable to config file\n");
}

TEST(StartupEndToEnd, InvalidConfiguration) {
  temp_dir dir;
  dir.write_file("beast.cfg", "sbs port = 1\nlog_level = 4\n");
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ERROR: Config: line 1 is invalid, insert '=' between name and value!\n"
            "ERROR: Config error: parameter <tarvo_name> must be greater then 4 characters!\n"
            "ERROR: Unable to validate config file\n");
  EXPECT_FALSE(dir.exists("beast.log"));
}

// The message naming a device that cannot be opened.
std::string port_message(const temp_dir& dir) {
  return "Unable to open port: " + dir.file("ttyUSB9") + ": No such file or directory";
}

// Without a log file the console has every message, each once.
TEST(StartupEndToEnd, LogInAMissingDirectoryLeavesMessagesOnTheConsole) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + "log_name = missing/beast.log\n");
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kHomeLine + "\n");
  EXPECT_EQ(result.err, "ERROR: Unable to open log file\nERROR: " + port_message(dir) + "\n");
}

// A message that ends the process reaches standard error as well as the log file.
TEST(StartupEndToEnd, MissingDeviceIsReportedInTheLogFileAndOnStandardError) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile);
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "ERROR: " + port_message(dir) + "\n");
  EXPECT_EQ(log_lines(dir.read_file("beast.log")),
            (lines{"1 LOG OPENED.", "1 " + kHomeLine, "2 " + port_message(dir)}));
}

// The threshold keeps the log file quiet, but the reason for the exit still shows.
TEST(StartupEndToEnd, LogLevelZeroKeepsOnlyTheOpeningLine) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + "log_level = 0\n");
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(log_lines(dir.read_file("beast.log")), (lines{"1 LOG OPENED."}));
  EXPECT_EQ(result.err, "ERROR: " + port_message(dir) + "\n");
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

TEST(StartupEndToEnd, HomeLocationTextWithoutANumberIsZero) {
  temp_dir dir;
  std::string file = kMinimalFile + kConsoleOnly;
  file.replace(file.find("52.1234"), 7, "north");
  dir.write_file("beast.cfg", file);
  const auto result = run_beastfeed({dir.file("ttyUSB9")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Home location: 0.000000 21.567801\n");
}

// A frame followed by ";" or of a length no frame has is taken for a device path.
TEST(StartupEndToEnd, TextsThatAreNoFrameAreOpenedAsDevices) {
  temp_dir dir;
  dir.write_file("beast.cfg", kMinimalFile + kConsoleOnly);
  for (const std::string argument : {"*5D4840D6A6B8C9;", "@5D4840D6A6B8C9", "*5D4840D6A6B8C"}) {
    const auto result = run_beastfeed({argument}, dir.path());
    EXPECT_EQ(result.status, 1) << argument;
    EXPECT_EQ(result.err,
              "ERROR: Unable to open log file\n"
              "ERROR: Unable to open port: " + argument + ": No such file or directory\n")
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

}  // namespace
