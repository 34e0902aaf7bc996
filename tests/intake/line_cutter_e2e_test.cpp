// Receiver bytes that reach the system log as the line of no frame ("UNK:")
// through the real binary at level 4: one input line stays one log line, and
// control and non-ASCII bytes are printed escaped.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/feeder_run.h"
#include "support/log_lines.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;

// At most this many further lines, one in each wait, before the test gives up.
constexpr int kNudges = 20;
constexpr auto kNudgeWait = 250ms;

struct hostile_line_case {
  const char* name;
  std::string sent;    // from the start character to the ';'
  std::string logged;  // the level-4 line that tells it
};

void PrintTo(const hostile_line_case& c, std::ostream* out) { *out << c.name; }

class hostile_lines : public testing::TestWithParam<hostile_line_case> {};

TEST_P(hostile_lines, are_logged_as_one_escaped_line) {
  const hostile_line_case& c = GetParam();
  support::feeder_run run(4);
  support::pseudo_terminal line;
  ASSERT_TRUE(run.start(line.slave_path())) << run.dir.read_file("beast.log");
  // An ordinary line of no frame after it shows when the hostile one was handled;
  // the lines after it are nudged on by more lines now and then.
  ASSERT_TRUE(line.write(c.sent + "*0123;\n"));
  bool handled = false;
  for (int nudge = 0; nudge < kNudges && !handled; ++nudge) {
    ASSERT_TRUE(line.write("*4567;\n"));
    handled = run.log_shows("UNK:   *0123;", kNudgeWait);
  }
  ASSERT_TRUE(handled) << run.dir.read_file("beast.log");

  const std::vector<std::string> lines = support::log_lines(run.dir.read_file("beast.log"));
  std::vector<std::string> unknown;
  for (const std::string& one : lines) {
    if (one.find("UNK:") != std::string::npos || one.find("forged") != std::string::npos) {
      unknown.push_back(one);
    }
    if (one == "4 UNK:   *0123;") break;
  }
  EXPECT_EQ(unknown, (std::vector<std::string>{c.logged, "4 UNK:   *0123;"}));
}

INSTANTIATE_TEST_SUITE_P(
    Receiver, hostile_lines,
    testing::Values(
        hostile_line_case{"LineFeed", "*12\n2026.12.06 08:11:57 1 forged;",
                          "4 UNK:   *12\\x0a2026.12.06 08:11:57 1 forged;"},
        hostile_line_case{"TerminalEscapes", "@12\x1b[2J\x1b]0;title\x07",
                          "4 UNK:   @12\\x1b[2J\\x1b]0;"},
        hostile_line_case{"HighBytes", "*AB\xc3\xa9\xff\x7f;",
                          "4 UNK:   *AB\\xc3\\xa9\\xff\\x7f;"}),
    [](const testing::TestParamInfo<hostile_line_case>& info) {
      return std::string(info.param.name);
    });

}  // namespace
