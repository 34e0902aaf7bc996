// The system log and the frame log as a reader of the console and the files sees them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <syslog.h>  // its LOG_* macros must leave the log's level names alone
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "support/temp_dir.h"

namespace {

// 6 December 2026, 08:11:57 UTC.
constexpr std::time_t kPinnedTime = 1'796'544'717;
// The stamp that kPinnedTime gives once TZ is UTC: year, month and day joined by dots, the time,
// then one space before the rest of the line.
constexpr char kPinnedStamp[] = "2026.12.06 08:11:57 ";

// Holds everything written to standard output and to standard error while one action ran.
struct console_output {
  std::string out;
  std::string err;
};

class LogTest : public ::testing::Test {
 protected:
  // TZ=UTC with tzset makes local time equal UTC, so kPinnedStamp matches; clock_pin fixes every
  // stamp to kPinnedTime, and log_reset runs here and in TearDown so no test inherits a threshold
  // or open file from another.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    clock_pin(kPinnedTime);
    log_reset();
  }
  void TearDown() override {
    log_reset();
    clock_release();
  }

  // Starts capturing both streams, runs the action, then ends both captures; an ASSERT inside the
  // action only returns from the lambda, so the captures are still collected.
  template <typename Action>
  console_output console_of(Action action) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    action();
    console_output result;
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
  }

  std::string system_log_path() const { return dir_.file("beast.log"); }
  std::string system_log() const { return dir_.read_file("beast.log"); }

  support::temp_dir dir_;
};

// One console route: a level and the exact text expected on each stream, empty when that stream
// must stay silent.
struct route_case {
  log_level level;
  const char* out;
  const char* err;
};

void PrintTo(const route_case& c, std::ostream* os) {
  *os << "level " << log_level_number(c.level);
}

class LogConsoleRoutes : public LogTest, public ::testing::WithParamInterface<route_case> {};

// Threshold 9 lets every level in the table pass, including the out-of-range values 7 and -1, so
// only the prefix and the stream are under test.
TEST_P(LogConsoleRoutes, PrefixAndStreamFollowTheLevel) {
  log_set_level(9);
  const console_output seen = console_of([] { log_printf(GetParam().level, "text %d", 42); });
  EXPECT_EQ(seen.out, GetParam().out);
  EXPECT_EQ(seen.err, GetParam().err);
}

// Fatal, error and warning go to stderr with their prefixes; debug goes to stdout with "DBG: ";
// info, detail and unknown values go to stdout with no prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, LogConsoleRoutes,
    ::testing::Values(route_case{log_level::fatal, "", "FATAL ERROR: text 42\n"},
                      route_case{log_level::info, "text 42\n", ""},
                      route_case{log_level::error, "", "ERROR: text 42\n"},
                      route_case{log_level::warning, "", "WARNING: text 42\n"},
                      route_case{log_level::detail, "text 42\n", ""},
                      route_case{log_level::debug, "DBG: text 42\n", ""},
                      route_case{static_cast<log_level>(7), "text 42\n", ""},
                      route_case{static_cast<log_level>(-1), "text 42\n", ""}));

// No log_set_level here, so the threshold is the one left after log_reset: error and warning reach
// stderr, while detail and debug reach neither stream.
TEST_F(LogTest, StartUpThresholdShowsWarningsAndDropsDetail) {
  const console_output seen = console_of([] {
    log_printf(log_level::error, "config problem");
    log_printf(log_level::warning, "at the threshold");
    log_printf(log_level::detail, "detail");
    log_write(log_level::debug, "debug");
  });
  EXPECT_EQ(seen.err, "ERROR: config problem\nWARNING: at the threshold\n");
  EXPECT_EQ(seen.out, "");
}

// A message passes when its level number is at most the threshold: info (1) equals it and passes,
// error (2) is above it and is dropped by both log_write and log_printf.
TEST_F(LogTest, ThresholdLetsEqualLevelsPass) {
  log_set_level(log_level::info);
  const console_output seen = console_of([] {
    log_write(log_level::info, "equal");
    log_write(log_level::error, "above");
    log_printf(log_level::error, "above %d", 1);
  });
  EXPECT_EQ(seen.out, "equal\n");
  EXPECT_EQ(seen.err, "");
}

// log_write does no formatting, so "%" and "%s" appear as written.
TEST_F(LogTest, WriteTakesTheTextAsItIs) {
  const console_output seen = console_of([] { log_write(log_level::error, "100% %s"); });
  EXPECT_EQ(seen.err, "ERROR: 100% %s\n");
}

// The threshold is fatal while the file opens, yet "1 LOG OPENED." is still written, so the open
// notice ignores it; once a file is open, nothing goes to the console, and each file line is
// stamp, level number, space, text.
TEST_F(LogTest, OpenFileTakesEveryMessageWithTimeAndLevel) {
  log_set_level(log_level::fatal);
  const console_output seen = console_of([&] {
    ASSERT_TRUE(log_open(system_log_path().c_str()));
    log_set_level(log_level::warning);
    log_printf(log_level::fatal, "fatal %s", "one");
    log_write(log_level::error, "error two");
    log_write(log_level::detail, "dropped");
  });
  EXPECT_EQ(seen.out, "");
  EXPECT_EQ(seen.err, "");
  const std::string stamp = kPinnedStamp;
  EXPECT_EQ(system_log(), stamp + "1 LOG OPENED.\n" + stamp + "0 fatal one\n" + stamp +
                              "2 error two\n");
}

// Threshold fatal keeps only level 0: the info line with its number formats is dropped.
TEST_F(LogTest, LevelZeroThresholdKeepsFatalMessagesOnly) {
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  log_set_level(log_level::fatal);
  log_printf(log_level::info, "Home location: %1.6f %1.6f", 1.0, 2.0);
  log_printf(log_level::fatal, "still written");
  const std::string stamp = kPinnedStamp;
  EXPECT_EQ(system_log(), stamp + "1 LOG OPENED.\n" + stamp + "0 still written\n");
}

// Opening an existing file keeps its content and adds the notice after it.
TEST_F(LogTest, OpenAppendsToAnExistingFile) {
  dir_.write_file("beast.log", "earlier line\n");
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  EXPECT_EQ(system_log(), std::string("earlier line\n") + kPinnedStamp + "1 LOG OPENED.\n");
}

// A path in a missing folder and a null path both return false, and messages keep going to the
// console.
TEST_F(LogTest, FailedOpenLeavesTheConsole) {
  EXPECT_FALSE(log_open(dir_.file("missing/beast.log").c_str()));
  EXPECT_FALSE(log_open(nullptr));
  const console_output seen = console_of([] { log_write(log_level::error, "on the console"); });
  EXPECT_EQ(seen.err, "ERROR: on the console\n");
}

// The close notice is written even under the fatal threshold, a second close adds nothing, and
// afterwards a fatal message goes back to stderr with its prefix.
TEST_F(LogTest, CloseWritesItsNoticeWhateverTheThresholdAndReturnsToTheConsole) {
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  log_set_level(log_level::fatal);
  log_close();
  log_close();  // nothing left to close
  const std::string stamp = kPinnedStamp;
  EXPECT_EQ(system_log(), stamp + "1 LOG OPENED.\n" + stamp + "1 LOG CLOSED.\n");
  const console_output seen = console_of([] { log_write(log_level::fatal, "after close"); });
  EXPECT_EQ(seen.err, "FATAL ERROR: after close\n");
}

// Opening a second file writes the close notice into the first before the open notice goes into
// the second.
TEST_F(LogTest, ReopeningClosesTheFirstFile) {
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  ASSERT_TRUE(log_open(dir_.file("second.log").c_str()));
  const std::string stamp = kPinnedStamp;
  EXPECT_EQ(system_log(), stamp + "1 LOG OPENED.\n" + stamp + "1 LOG CLOSED.\n");
  EXPECT_EQ(dir_.read_file("second.log"), stamp + "1 LOG OPENED.\n");
}

// The 5000-character text comes out as 4094 characters, in the file and on the console alike.
TEST_F(LogTest, MessagesAreCutTo4094Characters) {
  const std::string long_text(5000, 'm');
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  log_printf(log_level::error, "%s", long_text.c_str());
  const std::string stamp = kPinnedStamp;
  EXPECT_EQ(system_log(),
            stamp + "1 LOG OPENED.\n" + stamp + "2 " + std::string(4094, 'm') + "\n");

  log_close();
  const console_output seen =
      console_of([&] { log_printf(log_level::error, "%s", long_text.c_str()); });
  EXPECT_EQ(seen.err, "ERROR: " + std::string(4094, 'm') + "\n");
}

// Frame log lines carry the stamp and the text but no level number; the frame log's open and close
// notices go into the system log at level 1, and long frame lines are cut to 4094 characters as
// well.
TEST_F(LogTest, FrameLogLinesCarryTimeButNoLevel) {
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  ASSERT_TRUE(adsb_log_open(dir_.file("frames.log").c_str()));
  adsb_log_printf("%s;", "*8D4840D6202CC371C32CE0576098");
  adsb_log_printf("%s", std::string(5000, 'f').c_str());
  adsb_log_close();
  const std::string stamp = kPinnedStamp;
  EXPECT_EQ(dir_.read_file("frames.log"), stamp + "*8D4840D6202CC371C32CE0576098;\n" + stamp +
                                              std::string(4094, 'f') + "\n");
  EXPECT_EQ(system_log(), stamp + "1 LOG OPENED.\n" + stamp + "1 ADSB LOG OPENED.\n" + stamp +
                              "1 ADSB LOG CLOSED.\n");
}

// With no system log open, the frame log's notices appear neither on the console nor anywhere
// else; only the frame line is written.
TEST_F(LogTest, FrameLogNoticesNeedAnOpenSystemLog) {
  const console_output seen = console_of([&] {
    ASSERT_TRUE(adsb_log_open(dir_.file("frames.log").c_str()));
    adsb_log_printf("frame");
    adsb_log_close();
  });
  EXPECT_EQ(seen.out, "");
  EXPECT_EQ(seen.err, "");
  EXPECT_EQ(dir_.read_file("frames.log"), std::string(kPinnedStamp) + "frame\n");
}

TEST_F(LogTest, FrameLogOpenFailures) {
  EXPECT_FALSE(adsb_log_open(nullptr));
  EXPECT_FALSE(adsb_log_open(dir_.file("missing/frames.log").c_str()));
}

// 4 threads each write 200 lines, and every line must come out whole: 800 lines in all.
TEST_F(LogTest, LinesFromSeveralThreadsNeverInterleave) {
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  const std::string body(300, 'b');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&body, t] {
      for (int i = 0; i < kLinesEach; ++i) log_printf(log_level::error, "%d %s", t, body.c_str());
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::istringstream lines(system_log());
  std::string line;
  std::getline(lines, line);  // LOG OPENED.
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // Strips the stamp, leaving e.g. "2 3 bbb…": the level, a space, the one-digit thread number,
    // a space and the 300-character body, 304 characters in all.
    const std::string text = line.substr(std::string(kPinnedStamp).size());
    ASSERT_EQ(text.size(), 4 + body.size()) << line;
    EXPECT_EQ(text.substr(0, 2), "2 ");
    EXPECT_EQ(text.substr(4), body);
  }
  EXPECT_EQ(count, kThreads * kLinesEach);
}

// ---- messages that end the process ----

struct exit_message_case {
  // Names the instantiated test.
  const char* name;
  // Whether the system log file is opened before the message.
  bool file_open;
  // The threshold set before the message.
  log_level threshold;
  const char* in_file;  // after "LOG OPENED.", without the time stamp
  const char* on_stderr;
};

void PrintTo(const exit_message_case& c, std::ostream* os) { *os << c.name; }

class LogExitMessages : public LogTest, public ::testing::WithParamInterface<exit_message_case> {};

// The console shows the message exactly once, wherever the log goes and whatever
// the threshold; the file keeps its usual rules.
TEST_P(LogExitMessages, AlwaysReachStandardErrorOnce) {
  const exit_message_case& c = GetParam();
  if (c.file_open) {
    ASSERT_TRUE(log_open(system_log_path().c_str()));
  }
  log_set_level(c.threshold);
  // log_exit_printf shows "ERROR: " and the text on stderr in every case; in the file the message
  // has level 2 and still obeys the threshold.
  const console_output seen = console_of([] { log_exit_printf("Unable to open port: %s", "x"); });
  EXPECT_EQ(seen.out, "");
  EXPECT_EQ(seen.err, c.on_stderr);
  if (c.file_open) {
    EXPECT_EQ(system_log(), std::string(kPinnedStamp) + "1 LOG OPENED.\n" + c.in_file);
  }
}

// Below the threshold (fatal) the file gets nothing after its open notice, but stderr still shows
// the message once.
INSTANTIATE_TEST_SUITE_P(
    Table, LogExitMessages,
    ::testing::Values(exit_message_case{"FileOpen", true, log_level::warning,
                                        "2026.12.06 08:11:57 2 Unable to open port: x\n",
                                        "ERROR: Unable to open port: x\n"},
                      exit_message_case{"FileOpenBelowThreshold", true, log_level::fatal, "",
                                        "ERROR: Unable to open port: x\n"},
                      exit_message_case{"Console", false, log_level::warning, "",
                                        "ERROR: Unable to open port: x\n"},
                      exit_message_case{"ConsoleBelowThreshold", false, log_level::fatal, "",
                                        "ERROR: Unable to open port: x\n"}),
    [](const ::testing::TestParamInfo<exit_message_case>& info) { return info.param.name; });

// ---- reopening for log rotation ----

TEST_F(LogTest, ReopenStartsNewFilesWhereTheOldOnesWereMovedAway) {
  // Moves both files away while they are open, as a rotation tool does, then reopens.
  const std::string frames = dir_.file("frames.log");
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  ASSERT_TRUE(adsb_log_open(frames.c_str()));
  adsb_log_printf("%s;", "*old");
  ASSERT_EQ(std::rename(system_log_path().c_str(), dir_.file("beast.log.1").c_str()), 0);
  ASSERT_EQ(std::rename(frames.c_str(), dir_.file("frames.log.1").c_str()), 0);

  // Closes the frame log and then the system log, writing both close notices into the moved file,
  // then opens new files at the original paths in the opposite order.
  log_reopen();
  adsb_log_printf("%s;", "*new");
  log_write(log_level::error, "after");

  const std::string stamp = kPinnedStamp;
  EXPECT_EQ(dir_.read_file("beast.log.1"), stamp + "1 LOG OPENED.\n" + stamp +
                                               "1 ADSB LOG OPENED.\n" + stamp +
                                               "1 ADSB LOG CLOSED.\n" + stamp + "1 LOG CLOSED.\n");
  EXPECT_EQ(system_log(), stamp + "1 LOG OPENED.\n" + stamp + "1 ADSB LOG OPENED.\n" + stamp +
                              "2 after\n");
  EXPECT_EQ(dir_.read_file("frames.log.1"), stamp + "*old;\n");
  EXPECT_EQ(dir_.read_file("frames.log"), stamp + "*new;\n");
}

// The folder holding the log is removed after the file is moved away, so log_reopen cannot create
// a new file.
TEST_F(LogTest, ReopenKeepsTheOldSystemLogWhenNoNewOneCanBeMade) {
  const std::string sub = dir_.file("sub");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  const std::string path = sub + "/beast.log";
  ASSERT_TRUE(log_open(path.c_str()));
  ASSERT_EQ(std::rename(path.c_str(), dir_.file("beast.log.1").c_str()), 0);
  ASSERT_EQ(::rmdir(sub.c_str()), 0);

  // The failure and later messages go into the moved file at level 2, and nothing reaches the
  // console.
  const console_output seen = console_of([] {
    log_reopen();
    log_write(log_level::error, "still here");
  });
  EXPECT_EQ(seen.out + seen.err, "");
  const std::string stamp = kPinnedStamp;
  EXPECT_EQ(dir_.read_file("beast.log.1"), stamp + "1 LOG OPENED.\n" + stamp +
                                               "2 Unable to open log file\n" + stamp +
                                               "2 still here\n");
}

// Moving the folder away makes the frame log's reopen fail while the system log reopens at its own
// path.
TEST_F(LogTest, ReopenTriesTheFrameLogAgainAfterAFailure) {
  const std::string sub = dir_.file("frames");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  ASSERT_TRUE(log_open(system_log_path().c_str()));
  ASSERT_TRUE(adsb_log_open((sub + "/frames.log").c_str()));
  ASSERT_EQ(std::rename(sub.c_str(), dir_.file("frames.1").c_str()), 0);

  // The failed frame log open is shown on stderr as an error and written into the system log at
  // level 2.
  const console_output failed = console_of([] { log_reopen(); });
  // No frame log is open here, so this frame appears in no checked file.
  adsb_log_printf("%s;", "*lost");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  // With the folder back, a second reopen opens the frame log again without any console output.
  const console_output opened = console_of([] { log_reopen(); });
  adsb_log_printf("%s;", "*kept");

  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "ERROR: Unable to open ADSB log file\n");
  EXPECT_EQ(opened.out + opened.err, "");
  const std::string stamp = kPinnedStamp;
  std::string expected;
  // Each reopen closes both logs and opens them again; the first one's frame log open fails, hence
  // the error line and no ADSB close notice before the second "LOG CLOSED.".
  for (const char* line : {"1 LOG OPENED.", "1 ADSB LOG OPENED.", "1 ADSB LOG CLOSED.",
                           "1 LOG CLOSED.", "1 LOG OPENED.", "2 Unable to open ADSB log file",
                           "1 LOG CLOSED.", "1 LOG OPENED.", "1 ADSB LOG OPENED."}) {
    expected += stamp + line + "\n";
  }
  EXPECT_EQ(system_log(), expected);
  EXPECT_EQ(dir_.read_file("frames/frames.log"), stamp + "*kept;\n");
}

// local_time breaks kPinnedTime into calendar fields: tm_year counts from 1900 and tm_mon from 0,
// hence the +1900 and +1.
TEST(LocalTime, BreaksTimeIntoLocalCalendarFields) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::tm t = local_time(kPinnedTime);
  EXPECT_EQ(t.tm_year + 1900, 2026);
  EXPECT_EQ(t.tm_mon + 1, 12);
  EXPECT_EQ(t.tm_mday, 6);
  EXPECT_EQ(t.tm_hour, 8);
  EXPECT_EQ(t.tm_min, 11);
  EXPECT_EQ(t.tm_sec, 57);
}

}  // namespace
