// The receiver's two output formats through the real binary on a pseudo-terminal:
// the same frames sent as AVR lines and as binary records leave the program as
// the same bytes, and a line that carries no frames at all is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "support/beast_stream.h"
#include "support/feeder_run.h"
#include "support/log_lines.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{5000};
// The outputs are complete once nothing more arrived for this long.
constexpr milliseconds kQuiet{1000};
// Bound for the whole noise phase: the report is due 10 s after the first byte.
constexpr milliseconds kNoFramesBound{15'000};

struct outputs {
  std::string sbs;
  std::string relay;
  std::string frame_log;
  std::string detail_log;  // level-4 messages
};

// Feeds `bytes` to the binary as its receiver and collects what left it.
outputs replay(const std::string& bytes) {
  outputs got;
  support::pseudo_terminal line;
  support::feeder_run run(4);
  EXPECT_TRUE(run.start(line.slave_path())) << run.dir.read_file("beast.log");
  const auto client = run.connect_client();
  EXPECT_TRUE(client != nullptr);
  if (client == nullptr) return got;
  EXPECT_TRUE(line.write(bytes));
  while (const auto datagram = run.relay.receive(kQuiet)) got.relay += *datagram;
  got.sbs = support::mask_sbs_times(client->read_available(kQuiet));
  run.program->kill_and_wait();
  for (const std::string& entry : support::log_lines(run.dir.read_file("frames.log"))) {
    got.frame_log += entry + "\n";
  }
  got.detail_log = support::log_lines_of_level(run.dir.read_file("beast.log"), 4);
  return got;
}

void expect_same(const outputs& text, const outputs& binary, const std::string& what) {
  EXPECT_FALSE(text.relay.empty()) << what;
  EXPECT_EQ(binary.sbs, text.sbs) << what;
  EXPECT_EQ(binary.relay, text.relay) << what;
  EXPECT_EQ(binary.frame_log, text.frame_log) << what;
  EXPECT_EQ(binary.detail_log, text.detail_log) << what;
}

// The frame lines of a recording in the form a record gives them: '@', a stamp
// ("000000000000" for a '*' line) and upper-case digits; other lines left out.
std::string stamped_frame_lines(const std::string& recording) {
  std::string lines;
  std::istringstream in(recording);
  for (std::string line; std::getline(in, line);) {
    std::string record;
    if (!append_record_from_avr_line(record, line)) continue;
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r'; }),
               line.end());
    if (line[0] == '*') line = "@000000000000" + line.substr(1);
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    lines += line + "\n";
  }
  return lines;
}

void expect_formats_agree(const std::string& recording) {
  const std::string text = stamped_frame_lines(recording);
  ASSERT_FALSE(text.empty());
  const outputs from_text = replay(text);
  // Binary records with Mode A/C records and line noise between them.
  const outputs from_binary = replay(support::binary_stream(text, {0x1A, true, "\r\n"}));
  expect_same(from_text, from_binary, "binary records");

  // The receiver switched from text to binary halfway through.
  const std::size_t half = text.find('\n', text.size() / 2) + 1;
  const outputs switched =
      replay(text.substr(0, half) + support::binary_stream(text.substr(half)));
  expect_same(from_text, switched, "switch from text to binary");
}

TEST(receiver_formats, binary_records_give_the_same_outputs_as_avr_lines) {
  const std::string recording = support::read_whole_file(
      std::string(BEASTFEED_SOURCE_DIR) + "/tests/golden/recordings/published_frames/input.avr");
  expect_formats_agree(recording);
}

TEST(receiver_formats, a_published_recording_is_the_same_in_both_formats) {
  const std::string path = std::string(BEASTFEED_DATA_DIR) + "/traffic_sample_dump1090_2020.avr";
  const std::string recording = support::read_whole_file(path);
  if (recording.empty()) GTEST_SKIP() << "recordings folder " << BEASTFEED_DATA_DIR << " is absent";
  expect_formats_agree(recording);
}

// Line noise as a wrong line speed gives it: start characters, digits, ';', other
// bytes and record starts, in no order.
std::string noise(std::mt19937& random, std::size_t count) {
  // Record starts and the type bytes of short and long records come up often.
  static constexpr char kBytes[] = "*@;0123456789ABCDEFGHXZ \r\n\xff\x80\x1a\0" "23";
  static const std::string kAlphabet(kBytes, sizeof kBytes - 1);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += kAlphabet[pick(random)];
  return bytes;
}

TEST(receiver_formats, noise_is_reported_and_frames_are_decoded_again) {
  support::pseudo_terminal line;
  support::feeder_run run(3);
  ASSERT_TRUE(run.start(line.slave_path())) << run.dir.read_file("beast.log");
  std::mt19937 random(20261212);
  constexpr std::size_t kNoiseBytes = 400;
  const std::string reported = " 3 No frames in ";
  ASSERT_TRUE(support::wait_until(
      [&] {
        line.write(noise(random, kNoiseBytes));
        return run.count_in_log(reported) > 0;
      },
      kNoFramesBound))
      << run.dir.read_file("beast.log");
  const std::string log = run.dir.read_file("beast.log");
  EXPECT_TRUE(std::regex_search(
      log, std::regex(" 3 No frames in 1[0-9] s: [0-9]+ bytes arrived but held neither AVR lines "
                      "nor binary records; check the line speed \\(baudrate\\) and the "
                      "receiver's output format\n")))
      << log;
  // Noise still reaches the decoders, which judge it as they judge any frame: some
  // of it may be relayed. Only the frame's own relay line is looked for below.

  // The noise may end inside a record that takes the next bytes for its own
  // (44 at most): the receiver's next frames are read whatever it took.
  const std::string frame = "*8D4840D6202CC371C32CE0576098;";
  ASSERT_TRUE(line.write(frame + "\n" + frame + "\n" + frame + "\n"));
  std::string relayed;
  EXPECT_TRUE(support::wait_until(
      [&] {
        relayed += run.relay.receive(milliseconds(50)).value_or("");
        return relayed.find("AV" + frame + "\n") != std::string::npos;
      },
      kWait));
  EXPECT_TRUE(run.log_shows(" 1 Frames found again\n", kWait)) << run.dir.read_file("beast.log");
  EXPECT_EQ(run.count_in_log(reported), 1u);
}

}  // namespace
