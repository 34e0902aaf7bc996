#pragma once
// Fixture for tests that feed frames to the decoders: a fresh tracker (empty
// table, no home), empty output queues with SBS-1 lines wanted, and the frame path
// through them, all made anew for every test; built error tables, a pinned clock,
// and the system log (level 5) and frame log written to files in a temporary
// directory.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/frame_path.h"
#include "publish/publish.h"
#include "tracking/aircraft_tracker.h"

class decoding_fixture : public ::testing::Test {
 protected:
  // 2027-01-15 08:00:00 UTC; every time text in these tests is of this second.
  static constexpr std::time_t kPinnedTime = 1'800'000'000;

  void SetUp() override;
  void TearDown() override;

  // System log messages written since SetUp, each as "<level> <text>" without
  // the time stamp; "LOG OPENED." and other level-1 notices are left out.
  std::vector<std::string> log_messages() const;
  // Frame log lines without their time stamp.
  std::vector<std::string> frame_log_lines() const;
  // Everything queued for the UDP relay and for the SBS-1 clients.
  std::string relayed() const;
  std::string sbs_lines() const;
  // "YYYY/MM/DD,HH:MM:SS.000" of the pinned second in local time.
  static std::string sbs_time();
  // Empties the queues and truncates nothing else.
  void clear_outputs();

  aircraft_tracker tracker_;
  publish_outputs outputs_;
  frame_path path_{tracker_, outputs_};

  std::string directory_;
  std::string frame_log_path_;  // the frame log, open for every test
};

// The contents of a file, empty when it cannot be read.
std::string read_file(const std::string& path);
