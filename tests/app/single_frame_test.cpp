// Single-frame mode through the real binary: one frame given on the command line
// is decoded with the error tables built, its effects show in the system log and
// the frame log only, and the process exits 0 without opening any device.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_lines.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using support::run_beastfeed;
using support::temp_dir;

constexpr char kConfig[] =
    "log_level = 5\n"
    "log_name = beast.log\n"
    "adsb_log_name = frames.log\n"
    "tarvo_name =\n"
    "tarvo_login =\n"
    "tarvo_password =\n"
    "home_lat = 52.000\n"
    "home_lon = 4.3700\n"
    "baudrate = 115200\n";

bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

struct single_run {
  support::process_result result;
  std::vector<std::string> log;     // "<level> <message>"
  std::vector<std::string> frames;  // frame-log lines
};

single_run run_single_frame(const std::string& frame) {
  temp_dir dir;
  dir.write_file("beast.cfg", kConfig);
  single_run run{run_beastfeed({frame}, dir.path()), {}, {}};
  run.log = support::log_lines(dir.read_file("beast.log"));
  run.frames = support::log_lines(dir.read_file("frames.log"));
  return run;
}

void expect_clean_exit(const single_run& run) {
  EXPECT_FALSE(run.result.timed_out);
  EXPECT_EQ(run.result.status, 0);
  // Everything goes to the log file once it is open; nothing to the console.
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, "");
  // The tables are built before the frame is decoded.
  EXPECT_TRUE(contains(run.log, "4 Generating 3bit error table for short frames"));
  // No device, no threads: the running state is never reached.
  EXPECT_FALSE(contains(run.log, "1 Process started."));
}

TEST(SingleFrame, IdentificationSquitterIsDecodedAndLogged) {
  const single_run run = run_single_frame("*8D4840D6202CC371C32CE0576098");
  expect_clean_exit(run);
  EXPECT_TRUE(contains(run.log, "4 icao 4840D6 Callsign KLM1023 ")) << run.result.out;
  EXPECT_EQ(run.frames, std::vector<std::string>{"*8D4840D6202CC371C32CE0576098;"});
}

TEST(SingleFrame, StampedAllCallReplyGoesToTheFrameLog) {
  const single_run run = run_single_frame("@0123456789ab5D484FDEA248F5");
  expect_clean_exit(run);
  EXPECT_EQ(run.frames, std::vector<std::string>{"@0123456789ab5D484FDEA248F5;"});
}

TEST(SingleFrame, AltitudeReplyOfUnknownAircraftOnlyReachesTheFrameLog) {
  const single_run run = run_single_frame("*2000183859C38D");
  expect_clean_exit(run);
  for (const std::string& line : run.log) EXPECT_NE(line.rfind("4 ICAO:", 0), 0u) << line;
  EXPECT_EQ(run.frames, std::vector<std::string>{"*2000183859C38D;"});
}

TEST(SingleFrame, RepairedFrameOfUnknownAircraftIsReportedAndDropped) {
  // One damaged parity bit; the table is empty, so the address is unknown.
  const std::string line = "@00000000ABCD8D4840D6202CC371C32CE0576099";
  const single_run run = run_single_frame(line);
  expect_clean_exit(run);
  EXPECT_TRUE(contains(run.log, "5 CRC correction successful but ICAO not known: " + line));
  EXPECT_TRUE(run.frames.empty());
}

TEST(SingleFrame, AllZeroFramesAreRefused) {
  for (const std::string frame : {"*0000000000000000000000000000", "*00000000000000"}) {
    const single_run run = run_single_frame(frame);
    expect_clean_exit(run);
    EXPECT_TRUE(run.frames.empty()) << frame;
  }
}

// A frame-length argument holding a character that is not a hexadecimal digit is
// refused like a line of unknown length, not decoded as zeros (and not opened).
TEST(SingleFrame, NonHexCharactersAreRefusedLikeAnUnknownLine) {
  for (const std::string frame : {"*8D4840D6202CC371C32CE057609G", "*0000000000000 ",
                                  "@0123456789aX5D484FDEA248F5"}) {
    temp_dir dir;
    dir.write_file("beast.cfg", kConfig);
    const support::process_result result = run_beastfeed({frame}, dir.path());
    EXPECT_EQ(result.status, 0) << frame;
    const std::string log = dir.read_file("beast.log");
    EXPECT_NE(log.find(" 4 UNK:   " + frame + ";\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to open port"), std::string::npos) << log;
    EXPECT_EQ(dir.read_file("frames.log"), "") << frame;
  }
}

}  // namespace
