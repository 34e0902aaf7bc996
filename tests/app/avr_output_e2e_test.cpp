// The AVR text output, end to end: the real binary reads a pseudo-terminal and a
// client on 127.0.0.1 gets the frames it shares as AVR lines.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "beast_records.h"
#include "support/output_run.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{10'000};
constexpr milliseconds kQuiet{1500};

const std::string kKnown = "8D4840D6202CC371C32CE0576098";  // DF17 of 4840D6, sound
// The same with bit 56 flipped: repaired by one bit.
const std::string kDamaged = "8D4840D6202CC3F1C32CE0576098";

TEST(avr_output, a_client_gets_the_shared_frames_as_stamped_or_plain_lines) {
  support::output_run run;
  ASSERT_TRUE(run.start()) << run.log();
  auto client = run.connect_avr_client();
  ASSERT_NE(client, nullptr) << run.log();

  // AVR lines (stamped in lower case, plain), a binary record, a Mode A/C record,
  // a repaired frame and a line that fails its check.
  std::string input = "@00000000abcd" + kKnown + ";\n*" + kKnown + ";\n";
  append_record_from_avr_line(input, "@0123456789AB" + kKnown, 0x40);
  append_mode_ac_record(input, 0x0123456789AC, 0x7700);
  input += "@00000000ABCE" + kDamaged + ";\n";
  input += "*8D4840D61234567890ABCDEF0123;\n";
  ASSERT_TRUE(run.line.write(input));

  const std::string expected = "@00000000ABCD" + kKnown + ";\n" +
                               "*" + kKnown + ";\n" +
                               "@0123456789AB" + kKnown + ";\n" +
                               "@00000000ABCE" + kKnown + ";\n";
  EXPECT_EQ(client->read_bytes(expected.size(), kWait), expected);
  EXPECT_EQ(client->read_available(kQuiet), "");
}

}  // namespace
