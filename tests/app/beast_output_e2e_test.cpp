// The binary-record output, end to end: the real binary reads receiver records
// (or AVR lines) from a pseudo-terminal, and clients on 127.0.0.1 receive the
// frames it accepts as binary records, byte for byte.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "beast_records.h"
#include "intake/record_scan.h"
#include "modes/parity.h"
#include "support/output_run.h"
#include "support/shared_data.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{10'000};
// How long a client listens for records that must not come.
constexpr milliseconds kQuiet{1500};

// The frame of `hex` (its parity field ignored) with its parity set so that its
// syndrome is `overlay`: 0 for a sound frame, an address for a reply that
// carries it in its parity, an interrogator code for an all-call reply.
std::string with_parity(const std::string& hex, std::uint32_t overlay = 0) {
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  }
  const std::uint32_t parity = crc24(bytes.data(), bytes.size() - 3) ^ overlay;
  bytes[bytes.size() - 3] = static_cast<std::uint8_t>(parity >> 16);
  bytes[bytes.size() - 2] = static_cast<std::uint8_t>(parity >> 8);
  bytes[bytes.size() - 1] = static_cast<std::uint8_t>(parity);
  std::string out;
  char digits[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    out += digits;
  }
  return out;
}

// `hex` with frame bit `bit` (0 = the first bit) flipped.
std::string flip_bit(std::string hex, unsigned bit) {
  const std::size_t digit = bit / 4;
  const unsigned value = std::stoul(hex.substr(digit, 1), nullptr, 16) ^ (0x8u >> (bit % 4));
  hex[digit] = "0123456789ABCDEF"[value];
  return hex;
}

const std::string kKnown = "8D4840D6202CC371C32CE0576098";  // DF17 of 4840D6, sound
const std::uint32_t kKnownAddress = 0x4840D6;

std::string record_of(const std::string& stamp, const std::string& hex, std::uint8_t signal) {
  std::string out;
  EXPECT_TRUE(append_record_from_avr_line(out, "@" + stamp + hex, signal)) << hex;
  return out;
}

struct frame_case {
  const char* what;
  std::string hex;             // as the receiver sends it
  std::string shared_as;       // as a client receives it; empty: not shared
};

// Frames sent in this order, after kKnown made 4840D6 known.
std::vector<frame_case> frame_cases() {
  return {
      {"DF11 all-call, sound", with_parity("5D4840D6000000"), with_parity("5D4840D6000000")},
      {"DF11 with interrogator code 5", with_parity("5D4840D6000000", 5),
       with_parity("5D4840D6000000", 5)},
      {"DF4 of a known aircraft", with_parity("20001F1B000000", kKnownAddress),
       with_parity("20001F1B000000", kKnownAddress)},
      {"DF0 of a known aircraft", with_parity("02E19838000000", kKnownAddress),
       with_parity("02E19838000000", kKnownAddress)},
      {"DF5 of a known aircraft", with_parity("28000A00000000", kKnownAddress),
       with_parity("28000A00000000", kKnownAddress)},
      {"DF4 of an unknown aircraft", with_parity("20001F1B000000", 0x123456), ""},
      {"DF6 speaking for a known aircraft", with_parity("30001F1B000000", kKnownAddress), ""},
      {"DF10 speaking for a known aircraft", with_parity("50001F1B000000", kKnownAddress), ""},
      {"DF20 of a known aircraft", with_parity("A0001838CA3C21A0000000000000", kKnownAddress),
       with_parity("A0001838CA3C21A0000000000000", kKnownAddress)},
      {"DF21 of a known aircraft", with_parity("A8001838CA3C21A0000000000000", kKnownAddress),
       with_parity("A8001838CA3C21A0000000000000", kKnownAddress)},
      {"DF16 of a known aircraft", with_parity("80E1983858A9C800000000000000", kKnownAddress),
       with_parity("80E1983858A9C800000000000000", kKnownAddress)},
      {"DF20 of an unknown aircraft", with_parity("A0001838CA3C21A0000000000000", 0xABCDEF), ""},
      {"DF17 with 1 bit damaged", flip_bit(kKnown, 60), kKnown},
      {"DF17 with 2 bits damaged", flip_bit(flip_bit(kKnown, 60), 70), ""},
      {"DF18 sound", with_parity("904840D658C386435CC412000000"),
       with_parity("904840D658C386435CC412000000")},
      {"DF17 of the void address 000000", with_parity("8D000000202CC371C32CE0000000"), ""},
      {"DF19 sound", with_parity("9B4840D6202CC371C32CE0000000"), ""},
      {"random bytes", "8D4840D61234567890ABCDEF0123", ""},
  };
}

class beast_output : public testing::Test {
 protected:
  explicit beast_output(const std::string& config = "") : run(config) {}
  support::output_run run;
};

TEST_F(beast_output, a_client_gets_exactly_the_accepted_frames_with_their_stamps_and_signals) {
  ASSERT_TRUE(run.start()) << run.log();
  auto client = run.connect_beast_client();
  ASSERT_NE(client, nullptr) << run.log();

  std::string input = record_of("000000000001", kKnown, 0x55);
  std::string expected = input;
  std::uint64_t stamp = 2;
  std::uint8_t signal = 0x60;
  for (const frame_case& each : frame_cases()) {
    char stamp_digits[13];
    std::snprintf(stamp_digits, sizeof stamp_digits, "%012llX",
                  static_cast<unsigned long long>(stamp++));
    input += record_of(stamp_digits, each.hex, signal);
    if (!each.shared_as.empty()) expected += record_of(stamp_digits, each.shared_as, signal);
    ++signal;
  }
  // A Mode A/C record goes out as it came.
  std::string mode_ac;
  append_mode_ac_record(mode_ac, 0x0000DEADBEEF, 0x7700, 0x21);
  input += mode_ac;
  expected += mode_ac;

  // What the client sends is read and ignored.
  ASSERT_TRUE(client->send("hello\n"));
  ASSERT_TRUE(run.line.write(input));
  const std::string got = client->read_bytes(expected.size(), kWait);
  EXPECT_EQ(got, expected);
  // Nothing else follows.
  EXPECT_EQ(client->read_available(kQuiet), "");
}

TEST_F(beast_output, avr_lines_give_their_stamps_and_no_signal) {
  ASSERT_TRUE(run.start()) << run.log();
  auto client = run.connect_beast_client();
  ASSERT_NE(client, nullptr) << run.log();
  ASSERT_TRUE(run.line.write("@0123456789AB" + kKnown + ";\n*" + kKnown + ";\n"));
  std::string expected;
  append_record_from_avr_line(expected, "@0123456789AB" + kKnown, 0);
  append_record_from_avr_line(expected, "*" + kKnown, 0);
  EXPECT_EQ(client->read_bytes(expected.size(), kWait), expected);
}

TEST_F(beast_output, every_0x1a_inside_a_record_is_doubled) {
  ASSERT_TRUE(run.start()) << run.log();
  auto client = run.connect_beast_client();
  ASSERT_NE(client, nullptr) << run.log();
  const std::string frame = with_parity("8D1A1A1A1A1A1A1A1A1A1A000000");
  ASSERT_TRUE(run.line.write("@1A1A1A1A1A1A" + frame + ";\n"));
  // 0x1A, '3', then stamp, signal (0: none from an AVR line) and frame, each 0x1A twice.
  std::string expected = "\x1a" "3";
  for (int i = 0; i < 6; ++i) expected += "\x1a\x1a";
  expected += '\0';
  expected += '\x8d';
  for (int i = 0; i < 10; ++i) expected += "\x1a\x1a";
  for (std::size_t i = 22; i < 28; i += 2) {
    const char byte = static_cast<char>(std::stoul(frame.substr(i, 2), nullptr, 16));
    expected += byte;
    if (byte == '\x1a') expected += byte;
  }
  EXPECT_EQ(client->read_bytes(expected.size(), kWait), expected);
}

TEST_F(beast_output, the_output_reads_back_to_the_same_frames) {
  SKIP_WITHOUT_SHARED_DATA("beast_ulss7_2018.avr");
  ASSERT_TRUE(run.start()) << run.log();
  auto client = run.connect_beast_client();
  ASSERT_NE(client, nullptr) << run.log();
  const std::string text =
      support::read_whole_file(support::shared_data_file("beast_ulss7_2018.avr"));
  const std::string input = records_from_avr_text(text, 0x33);
  ASSERT_TRUE(run.line.write(input));
  const std::string got = client->read_available(kWait);

  // Every record read back is a frame of the recording, with its stamp and signal,
  // in the recording's order.
  std::vector<beast_record> sent;
  for (std::size_t at = 0; at < input.size();) {
    const record_scan scan = scan_record(input.data() + at, input.size() - at);
    ASSERT_EQ(scan.result, record_scan_result::complete);
    sent.push_back(scan.record);
    at += scan.consumed;
  }
  std::size_t next_sent = 0;
  std::size_t overlaid_long = 0;
  std::size_t records = 0;
  for (std::size_t at = 0; at < got.size();) {
    const record_scan scan = scan_record(got.data() + at, got.size() - at);
    ASSERT_EQ(scan.result, record_scan_result::complete) << "at byte " << at;
    at += scan.consumed;
    ++records;
    const beast_record& record = scan.record;
    EXPECT_EQ(record.signal, 0x33);
    while (next_sent < sent.size() && sent[next_sent].stamp != record.stamp) ++next_sent;
    ASSERT_LT(next_sent, sent.size()) << "record " << records << " has a stamp never sent";
    const mode_s_frame frame = record_frame(record);
    const unsigned df = frame.df();
    EXPECT_TRUE(df == 0 || df == 4 || df == 5 || df == 11 || df == 16 || df == 17 || df == 18 ||
                df == 20 || df == 21)
        << "DF" << df;
    if (df == 16 || df == 20 || df == 21) {
      ++overlaid_long;
      EXPECT_EQ(record.data, sent[next_sent].data) << "sent as received";
    }
    ++next_sent;
  }
  std::printf("busy site: %zu of %zu frames shared, %zu of them DF16/20/21\n", records,
              sent.size(), overlaid_long);
  EXPECT_GT(overlaid_long, 0u);
}

TEST(beast_heartbeat, an_idle_stream_gets_a_heartbeat_record_every_interval) {
  // The interval shortened from a minute through the test hook.
  ::setenv("BEASTFEED_TEST_HEARTBEAT_MS", "300", 1);
  support::output_run run;
  const bool started = run.start();
  ::unsetenv("BEASTFEED_TEST_HEARTBEAT_MS");
  ASSERT_TRUE(started) << run.log();
  auto client = run.connect_beast_client();
  ASSERT_NE(client, nullptr) << run.log();
  const std::string heartbeat("\x1a" "1" "\0\0\0\0\0\0\0\0\0", 11);
  EXPECT_EQ(client->read_bytes(2 * heartbeat.size(), kWait), heartbeat + heartbeat);
}

TEST_F(beast_output, a_client_that_stops_reading_is_dropped_while_another_gets_everything) {
  ASSERT_TRUE(run.start()) << run.log();
  auto fast = run.connect_beast_client();
  auto slow = run.connect_beast_client(4096);
  ASSERT_NE(fast, nullptr) << run.log();
  ASSERT_NE(slow, nullptr) << run.log();
  // Each record about 40 bytes on the wire: far more than the 2 MB a client may
  // fall behind plus what the sockets hold.
  const std::string frame = with_parity("8D1A1A1A1A1A1A1A1A1A1A000000");
  const std::string record = record_of("1A1A1A1A1A1A", frame, 0x1A);
  constexpr std::size_t kRecords = 200'000;
  std::string input;
  input.reserve(record.size() * kRecords);
  for (std::size_t i = 0; i < kRecords; ++i) input += record;
  std::thread writer([&] { run.line.write(input); });
  const std::string got = fast->read_bytes(input.size(), std::chrono::milliseconds(60'000));
  writer.join();
  EXPECT_EQ(got.size(), input.size());
  EXPECT_TRUE(got == input) << "the fast client's records differ";
  EXPECT_TRUE(run.log_shows("2 binary-record client 127.0.0.1 dropped: more than 2097152 bytes behind",
                            kWait))
      << run.log();
  EXPECT_TRUE(slow->wait_closed(kWait));
  EXPECT_TRUE(run.program->running());
  // A clean stop writes the statistics one last time.
  ::kill(run.program->pid(), SIGTERM);
  EXPECT_EQ(run.program->wait_for_exit(std::chrono::seconds(5)), std::optional<int>(0));
  EXPECT_TRUE(run.log_shows(" beast_records_sent=" + std::to_string(kRecords) +
                                " avr_lines_sent=0 beast_heartbeats=0 sbs_clients_dropped=0"
                                " beast_clients_dropped=1 avr_clients_dropped=0",
                            kWait))
      << run.log();
}

// Random bytes, among them a few records of short replies of DF 10 or less
// (which the frame log takes unchecked) and of Mode A/C records: nothing reaches
// the binary-record output, as nothing proved the bytes to be a receiver's.
TEST(beast_noise, random_bytes_reach_the_frame_log_but_not_the_clients) {
  support::output_run run("adsb_log_name = frames.log\n");
  ASSERT_TRUE(run.start()) << run.log();
  auto client = run.connect_beast_client();
  ASSERT_NE(client, nullptr) << run.log();
  std::mt19937 random(20261213);
  std::string noise(570 * 1024, '\0');
  for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
  for (std::size_t at = 1000; at + 64 < noise.size(); at += noise.size() / 8) {
    std::string reply = "\x1a" "2";
    for (int i = 0; i < 14; ++i) reply += static_cast<char>(0x20 + random() % 0x60);
    reply[9] = static_cast<char>(0x28 + (random() % 3) * 0x08);  // DF5, DF6 or DF7
    noise.replace(at, reply.size(), reply);
  }
  ASSERT_TRUE(run.line.write(noise));
  // The frame log shows the replies taken unchecked once the bytes are cut.
  EXPECT_TRUE(support::wait_until([&] { return !run.dir.read_file("frames.log").empty(); }, kWait))
      << "no reply in the noise: choose another seed\n" << run.log();
  EXPECT_EQ(client->read_available(kQuiet), "");
}

// output_bind names the one address the outputs listen on: an address that is
// not this machine's ends start-up with the reason.
TEST(beast_bind, an_address_not_of_this_machine_ends_start_up) {
  support::output_run run("output_bind = 192.0.2.1\n");
  const support::process_result result =
      support::run_beastfeed({run.line.slave_path()}, run.dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(run.log().find("Unable to bind the binary-record socket: Cannot assign requested "
                           "address"),
            std::string::npos)
      << run.log();
}

// Repaired frames go out corrected, up to the repair the setting allows.
class beast_repair_limit : public testing::TestWithParam<unsigned> {};

TEST_P(beast_repair_limit, repairs_of_more_bits_than_the_limit_are_not_shared) {
  const unsigned limit = GetParam();
  support::output_run run("beast_repaired_bits = " + std::to_string(limit) + "\n");
  ASSERT_TRUE(run.start()) << run.log();
  auto client = run.connect_beast_client();
  ASSERT_NE(client, nullptr) << run.log();
  const unsigned flipped[] = {60, 70, 80};
  std::string input = record_of("000000000001", kKnown, 0x40);
  std::string expected = input;
  for (unsigned bits = 1; bits <= 3; ++bits) {
    std::string damaged = kKnown;
    for (unsigned i = 0; i < bits; ++i) damaged = flip_bit(damaged, flipped[i]);
    const std::string stamp = "00000000000" + std::to_string(bits + 1);
    input += record_of(stamp, damaged, 0x40);
    if (bits <= limit) expected += record_of(stamp, kKnown, 0x40);
  }
  ASSERT_TRUE(run.line.write(input));
  EXPECT_EQ(client->read_bytes(expected.size(), kWait), expected);
  EXPECT_EQ(client->read_available(kQuiet), "");
}

INSTANTIATE_TEST_SUITE_P(limits, beast_repair_limit, testing::Values(0u, 1u, 2u, 3u));

}  // namespace
