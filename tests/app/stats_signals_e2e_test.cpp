// Statistics, clean stops and log rotation, driven end to end: the real binary
// reads a pseudo-terminal, relays to a UDP socket and serves an SBS-1 client on
// 127.0.0.1, and the test reads its log, frame log and statistics file.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/frame_lines.h"
#include "support/log_lines.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/squitter_test_support.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
// Upper bound for every wait in this file: log polling, the SBS client's connect, the relay
// receive loop and each exit wait. A wait that runs out fails its assertion instead of hanging the
// test.
constexpr milliseconds kWait{5000};

// Statistics every this many milliseconds instead of every minute.
constexpr char kShortInterval[] = "10";
// Reads of the statistics file that show it was never seen half-written.
constexpr int kWatchedReads = 2000;

// Identification of KLM1023 (4840D6), an all-call reply (3981E4) and an airborne
// position pair of 40621D (even first: only the odd one has a partner).
const std::string kIdentification = "*8D4840D6202CC371C32CE0576098";
const std::string kAllCall = "@0000182135285D3981E46DC8E0";
const std::string kPositionEven = "*8D40621D58C382D690C8AC2863A7";
const std::string kPositionOdd = "*8D40621D58C386435CC412692AD6";

// Sets an environment variable for the children started while it lives.
class scoped_environment {
 public:
  // The overwrite flag 1 replaces any value the test process already holds for this name.
  scoped_environment(const char* name, const char* value) : name_(name) {
    ::setenv(name, value, 1);
  }
  // Removes the variable outright; a value set before this object existed is not put back.
  ~scoped_environment() { ::unsetenv(name_); }
  // Copying is deleted because each copy would unset the same name, and the first one destroyed
  // would remove the variable while another still lived.
  scoped_environment(const scoped_environment&) = delete;
  scoped_environment& operator=(const scoped_environment&) = delete;

 private:
  // Not owned: the pointer must outlive the object. Both uses pass string literals.
  const char* name_;
};

// Members are built in declaration order and destroyed in reverse. `program` is declared last, so
// it goes before the terminal, the relay socket and the directory the binary uses.
class stats_end_to_end : public testing::Test {
 protected:
  // `extra` goes in front of the fixed keys. The relay and SBS ports come from the fixture's own
  // sockets, so the binary talks only to this test. The empty upload credentials go with the zero
  // upload counters the tests expect.
  void write_config(const std::string& extra) {
    dir.write_file("beast.cfg", extra +
                   "log_level = 3\n"
                   "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
                   "quv_udp_ip = 127.0.0.1\n"
                   "quv_udp_port = " + std::to_string(relay.port()) + "\n"
                   "sbs_out = yes\n"
                   "sbs_port = " + std::to_string(sbs_port) + "\n"
                   "home_lat = 52.3000\nhome_lon = 4.7600\n"
                   "baudrate = 3000000\n");
  }

  // Starts the binary on the terminal; true once it has started its reader.
  bool start(const std::string& extra_config, bool short_interval) {
    // The configuration must be on disk before the binary starts.
    write_config(extra_config);
    {
      // The inner block limits the environment variable to the start call. Without
      // `short_interval` it is never set, and the binary keeps its default interval.
      std::optional<scoped_environment> interval;
      if (short_interval) interval.emplace("BEASTFEED_TEST_STATS_INTERVAL_MS", kShortInterval);
      program.emplace(support::start_beastfeed({line.slave_path()}, dir.path()));
    }
    // Returns false if "Process started." is not in beast.log within kWait.
    return log_shows("Process started.");
  }

  std::vector<std::string> log() const { return support::log_lines(dir.read_file("beast.log")); }
  std::size_t count_in(const std::string& file, const std::string& text) const {
    const std::string content = dir.read_file(file);
    std::size_t count = 0;
    // The search restarts one character after each hit, so overlapping hits count: "aa" in "aaa"
    // gives 2. An empty or unreadable file gives 0.
    for (auto at = content.find(text); at != std::string::npos; at = content.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  // Waits until the file holds `text` at least `times` times.
  bool log_shows(const std::string& text, const std::string& file = "beast.log",
                 std::size_t times = 1) const {
    // Rereads the whole file on every poll. `times` lets a caller wait for a second occurrence
    // when the first is already there.
    return support::wait_until([&] { return count_in(file, text) >= times; }, kWait);
  }

  support::temp_dir dir;
  support::pseudo_terminal line;
  support::udp_receiver relay;
  // Chosen before the configuration is written, and passed to the binary through sbs_port.
  int sbs_port = support::free_tcp_port();
  // Empty until start() runs, which lets each test choose its configuration first.
  std::optional<support::child_process> program;
};

// ---- statistics ----

// The sample lines of a Prometheus text as name -> value; every sample must
// follow its own "# HELP" and "# TYPE" lines.
std::map<std::string, std::string> prometheus_samples(const std::string& text) {
  // Map keys are sorted and unique, so a duplicated sample name keeps only its last value.
  std::map<std::string, std::string> samples;
  std::istringstream lines(text);
  std::string help, type;
  for (std::string line; std::getline(lines, line);) {
    // The prefix test `rfind(x, 0) == 0` only matches at position 0.
    if (line.rfind("# HELP ", 0) == 0) {
      help = line;
    } else if (line.rfind("# TYPE ", 0) == 0) {
      type = line;
    } else {
      // The name runs up to the first space and the value is the rest. For example,
      // "beastfeed_aircraft 3" gives name "beastfeed_aircraft" and value "3".
      const std::string name = line.substr(0, line.find(' '));
      // Compares against the most recent HELP and TYPE lines only, so they must come right before
      // their sample. The trailing space stops one name from matching a longer name that starts
      // with it.
      EXPECT_EQ(help.rfind("# HELP " + name + " ", 0), 0u) << line;
      EXPECT_EQ(type.rfind("# TYPE " + name + " ", 0), 0u) << line;
      samples[name] = line.substr(line.find(' ') + 1);
    }
  }
  return samples;
}

// A statistics file is whole when it ends with its last sample and a line feed.
bool whole_statistics_file(const std::string& text) {
  // Relies on this sample being the last one the binary writes.
  const std::string last = "\nbeastfeed_avr_clients ";
  const std::size_t at = text.rfind(last);
  // An empty text fails the rfind test first, so back() is never called on it. For
  // "...\nbeastfeed_avr_clients 0\n", the first line feed after the name is the final character. A
  // file cut off before that feed fails.
  return at != std::string::npos && text.back() == '\n' &&
         text.find('\n', at + last.size()) == text.size() - 1;
}

// Reads the statistics file as fast as it can while the binary replaces it.
class file_watcher {
 public:
  // The thread starts inside the constructor. This only works because `thread_` is declared after
  // `path_` and the atomics, so they exist before watch() runs.
  explicit file_watcher(std::string path)
      : path_(std::move(path)), thread_([this] { watch(); }) {}
  ~file_watcher() {
    // The loop sees `done_` at its next check, after at most one read and one 20-microsecond
    // sleep. join() waits for that.
    done_ = true;
    thread_.join();
  }
  file_watcher(const file_watcher&) = delete;
  file_watcher& operator=(const file_watcher&) = delete;

  int reads() const { return reads_; }
  int partial_reads() const { return partial_; }

 private:
  // Runs on its own thread. Both counters are atomic, so the test thread may read them at any
  // time.
  void watch() {
    while (!done_) {
      const std::string text = support::read_whole_file(path_);
      // An empty result is neither a read nor a partial read, so counting starts once the file has
      // content.
      if (!text.empty()) {
        ++reads_;
        if (!whole_statistics_file(text)) ++partial_;
      }
      // The short sleep keeps sampling dense while sparing one core from spinning flat out.
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }

  std::string path_;
  std::atomic<bool> done_{false};
  std::atomic<int> reads_{0};
  std::atomic<int> partial_{0};
  std::thread thread_;
};

TEST_F(stats_end_to_end, the_statistics_line_and_file_count_a_known_replay) {
  // Created before the binary starts, so even the first statistics files it writes are watched.
  file_watcher watcher(dir.file("beastfeed.prom"));
  ASSERT_TRUE(start("stats_file = beastfeed.prom\n", true)) << dir.read_file("beast.log");
  // The client is connected before any frame is sent, so `beastfeed_sbs_clients` must read 1.
  support::tcp_client client(sbs_port, kWait);
  ASSERT_TRUE(client.connected());
  // Waiting for the binary's own log line makes sure it counted the client, not just that the
  // kernel accepted it.
  ASSERT_TRUE(log_shows("Incoming connection: 127.0.0.1"));

  const std::vector<std::string> replay{
      kIdentification,                                 // accepted as received
      kAllCall,                                        // accepted as received
      kPositionEven,                                   // accepted, position has no partner
      kPositionOdd,                                    // accepted, position decoded
      flip_bits(kIdentification, {45}),                // repaired: 1 bit
      flip_bits(kIdentification, {17, 90}),            // repaired: 2 bits
      "*0123",                                         // no frame length
      flip_bits(kIdentification, {6, 58, 101}),        // repaired: 3 bits
      flip_bits(kIdentification, {1, 30, 60, 90}),     // beyond repair
      kIdentification,                                 // accepted as received
  };
  std::string bytes;
  // Seven frames: the identification five times (the three repaired copies come out corrected),
  // then the all-call and the odd position. The relay uses an "AV" prefix and a bare line feed,
  // while the input uses ";\r\n".
  std::string relayed;  // what the relay carries: every accepted frame but the unpaired one
  for (const std::string& text : replay) bytes += text + ";\r\n";
  for (const std::string& text : {kIdentification, kAllCall, kPositionOdd, kIdentification,
                                  kIdentification, kIdentification, kIdentification}) {
    relayed += "AV" + text + ";\n";
  }
  // All ten lines go out in one write, so `lines_read` covers the whole replay at once.
  ASSERT_TRUE(line.write(bytes));

  // The test counts the datagrams itself, to compare with the binary's count.
  std::string received;
  // The binary may pack several lines into one datagram. So the test counts datagrams itself
  // rather than assuming one per frame, and stops once the byte total matches or kWait runs out.
  int datagrams = 0;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (received.size() < relayed.size() && std::chrono::steady_clock::now() < deadline) {
    if (const auto datagram = relay.receive(milliseconds(200))) {
      received += *datagram;
      ++datagrams;
    }
  }
  // Exact equality also checks the order and the "AV" framing.
  ASSERT_EQ(received, relayed);

  // Worked from the replay: ten lines; five clean frames (two plain identifications, the all-call
  // and both positions); one frame at each repair depth; one beyond repair; one refused line
  // ("*0123"). The even position is the one without a pair.
  const std::map<std::string, std::string> expected{
      {"beastfeed_bytes_read_total", std::to_string(bytes.size())},
      {"beastfeed_lines_read_total", "10"},
      {"beastfeed_binary_records_total", "0"},
      {"beastfeed_mode_ac_records_total", "0"},
      {"beastfeed_frames_clean_total", "5"},
      {"beastfeed_frames_repaired_1_total", "1"},
      {"beastfeed_frames_repaired_2_total", "1"},
      {"beastfeed_frames_repaired_3_total", "1"},
      {"beastfeed_frames_refused_parity_total", "1"},
      {"beastfeed_lines_refused_unknown_total", "1"},
      {"beastfeed_lines_refused_non_hex_total", "0"},
      {"beastfeed_positions_decoded_total", "1"},
      {"beastfeed_positions_no_pair_total", "1"},
      {"beastfeed_positions_zones_differ_total", "0"},
      {"beastfeed_positions_too_far_total", "0"},
      {"beastfeed_relay_datagrams_total", std::to_string(datagrams)},
      {"beastfeed_uploads_accepted_total", "0"},
      {"beastfeed_uploads_failed_total", "0"},
      {"beastfeed_log_write_errors_total", "0"},
      {"beastfeed_aircraft", "3"},
      {"beastfeed_sbs_clients", "1"},
      {"beastfeed_beast_records_sent_total", "0"},
      {"beastfeed_avr_lines_sent_total", "0"},
      {"beastfeed_beast_heartbeats_total", "0"},
      {"beastfeed_sbs_clients_dropped_total", "0"},
      {"beastfeed_beast_clients_dropped_total", "0"},
      {"beastfeed_avr_clients_dropped_total", "0"},
      {"beastfeed_beast_clients", "0"},
      {"beastfeed_avr_clients", "0"},
  };
  std::map<std::string, std::string> samples;
  // Map equality also fails on sample names the binary writes beyond this list.
  const bool counted = support::wait_until(
      [&] {
        samples = prometheus_samples(dir.read_file("beastfeed.prom"));
        return samples == expected;
      },
      kWait);
  EXPECT_TRUE(counted);
  // The per-name checks give a readable diff when the wait above runs out. `samples[name]` yields
  // "" for a missing name.
  for (const auto& [name, value] : expected) EXPECT_EQ(samples[name], value) << name;

  // The same counters as the file, in the same order, with the "beastfeed_" prefix and "_total"
  // dropped.
  const std::string expected_line =
      "1 Statistics: bytes_read=" + std::to_string(bytes.size()) +
      " lines_read=10 binary_records=0 mode_ac_records=0 frames_clean=5 frames_repaired_1=1"
      " frames_repaired_2=1 frames_repaired_3=1 frames_refused_parity=1"
      " lines_refused_unknown=1 lines_refused_non_hex=0 positions_decoded=1"
      " positions_no_pair=1 positions_zones_differ=0 positions_too_far=0 relay_datagrams=" +
      std::to_string(datagrams) + " uploads_accepted=0 uploads_failed=0 log_write_errors=0 aircraft=3 sbs_clients=1"
      " beast_records_sent=0 avr_lines_sent=0 beast_heartbeats=0 sbs_clients_dropped=0"
      " beast_clients_dropped=0 avr_clients_dropped=0 beast_clients=0 avr_clients=0";
  EXPECT_TRUE(log_shows(expected_line)) << dir.read_file("beast.log");

  // Many reads while the file is being replaced (about a hundred times a second).
  EXPECT_TRUE(support::wait_until([&] { return watcher.reads() >= kWatchedReads; }, kWait));
  // Zero partial reads over thousands of reads means the file is replaced whole, never written in
  // place where a reader could catch it half-written.
  EXPECT_EQ(watcher.partial_reads(), 0);
  // The replay, the refused lines and the replacements all leave the binary running.
  EXPECT_TRUE(program->running());
}

// An airborne position squitter of `address` at this place, with a correct parity.
std::string airborne_position_line(std::uint32_t address, double lat, double lon, int parity) {
  const squitter_test::cpr_raw raw = squitter_test::cpr_encode(lat, lon, parity, false);
  constexpr unsigned kAirbornePositionType = 11;
  constexpr std::uint64_t kAltitudeCode = 0xC38;
  // Fifty-six message bits: the parity flag goes in bit 22, and the encoded latitude and longitude
  // in bits 23–39 and 40–56.
  const std::uint64_t me = squitter_test::me_builder()
                               .type(kAirbornePositionType)
                               .bits(9, 20, kAltitudeCode)
                               .bits(22, 22, static_cast<std::uint64_t>(parity))
                               .bits(23, 39, raw.lat)
                               .bits(40, 56, raw.lon)
                               .value();
  // The first byte is followed by the 24-bit address, highest byte first.
  std::vector<std::uint8_t> data{0x8D, static_cast<std::uint8_t>(address >> 16),
                                 static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address)};
  // Seven bytes, highest first: shift 48 takes the top byte of the 56-bit value, and shift 0 the
  // lowest. That makes eleven bytes in all.
  for (int shift = 48; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(me >> shift));
  return avr_line(data, 0);
}

TEST_F(stats_end_to_end, refused_positions_are_counted_by_reason) {
  // Home on the other side of the world: the recorded pair is far too far.
  ASSERT_TRUE(start("home_lat = -33.8688\nhome_lon = 151.2093\nstats_file = beastfeed.prom\n",
                    true))
      << dir.read_file("beast.log");
  // Latitudes just either side of a zone boundary (10.4705 degrees).
  const std::string zone_even = airborne_position_line(0xABC123, 10.465, 20.0, 0);
  // Same address as `zone_even`, so it pairs with it, and the pair lands in the zones-differ
  // count. `kPositionEven` belongs to another aircraft, so it is a second unpaired position. The
  // odd position that follows pairs with it but lies too far from the home set here.
  const std::string zone_odd = airborne_position_line(0xABC123, 10.476, 20.0, 1);
  ASSERT_TRUE(line.write(zone_even + ";\n" + zone_odd + ";\n" + kPositionEven + ";\n" +
                         kPositionOdd + ";\n" + kIdentification + ";\n"));

  const std::map<std::string, std::string> expected_positions{
      {"beastfeed_positions_decoded_total", "0"},
      {"beastfeed_positions_no_pair_total", "2"},
      {"beastfeed_positions_zones_differ_total", "1"},
      {"beastfeed_positions_too_far_total", "1"},
  };
  std::map<std::string, std::string> seen;
  // The result is dropped on purpose; the EXPECT_EQ below reports any difference.
  support::wait_until(
      [&] {
        const std::map<std::string, std::string> samples =
            prometheus_samples(dir.read_file("beastfeed.prom"));
        for (const auto& [name, value] : expected_positions) {
          const auto found = samples.find(name);
          // A missing sample is recorded as "" so the final comparison shows it.
          seen[name] = found == samples.end() ? "" : found->second;
        }
        // Also requires all five lines to be read, the trailing identification included, so the
        // counts are final and not read midway.
        return seen == expected_positions &&
               samples.count("beastfeed_lines_read_total") != 0 &&
               samples.at("beastfeed_lines_read_total") == "5";
      },
      kWait);
  EXPECT_EQ(seen, expected_positions);
}

TEST_F(stats_end_to_end, a_statistics_file_that_cannot_be_written_is_reported_once) {
  // The folder `missing` is never created, so every write fails.
  ASSERT_TRUE(start("stats_file = missing/beastfeed.prom\n", true)) << dir.read_file("beast.log");
  // Three statistics lines mean at least three write attempts.
  ASSERT_TRUE(log_shows("Statistics:", "beast.log", 3));
  const std::string text = dir.read_file("beast.log");
  const std::string message = " 2 Unable to write statistics file missing/beastfeed.prom\n";
  const std::size_t first = text.find(message);
  EXPECT_NE(first, std::string::npos) << text;
  // Searching again from just past the first hit proves the message was logged only once.
  EXPECT_EQ(text.find(message, first + 1), std::string::npos) << text;
  EXPECT_TRUE(program->running());
}

// ---- stops and rotation ----

struct stop_case {
  int signal_number;
  const char* name;
};

// The same fixture, run once per `stop_case` value.
class clean_stop : public stats_end_to_end, public testing::WithParamInterface<stop_case> {};

TEST_P(clean_stop, logs_the_last_statistics_and_ends_with_status_zero) {
  // The default interval logs no statistics before the signal. So the statistics line checked
  // below can only come from the stop.
  ASSERT_TRUE(start("adsb_log_name = frames.log\n", false)) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(kIdentification + ";\n" + kIdentification + ";\n"));
  // Both frames in the frame log prove both lines were read before the signal.
  ASSERT_TRUE(log_shows(kIdentification, "frames.log", 2));
  ASSERT_EQ(::kill(program->pid(), GetParam().signal_number), 0);

  const auto status = program->wait_for_exit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // A clean stop writes nothing to standard output or standard error.
  EXPECT_EQ(program->out() + program->err(), "");
  const std::vector<std::string> lines = log();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "1 Process stopped.");
  // Each line is 29 characters plus ";\n" = 31 bytes, so two lines make bytes_read=62.
  EXPECT_EQ(lines[lines.size() - 2].rfind("1 Statistics: bytes_read=62 lines_read=2 ", 0), 0u)
      << lines[lines.size() - 2];
}

INSTANTIATE_TEST_SUITE_P(Signals, clean_stop,
                         testing::Values(stop_case{SIGTERM, "Sigterm"}, stop_case{SIGINT, "Sigint"}),
                         [](const testing::TestParamInfo<stop_case>& info) {
                           // Gives the test names the suffixes Sigterm and Sigint.
                           return std::string(info.param.name);
                         });

TEST_F(stats_end_to_end, sighup_reopens_logs_that_were_moved_away) {
  ASSERT_TRUE(start("adsb_log_name = frames.log\n", false)) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(kIdentification + ";\n"));
  ASSERT_TRUE(log_shows(kIdentification, "frames.log"));
  // Renamed files keep any descriptor the binary already holds. So until SIGHUP, its writes still
  // land in the renamed files.
  ASSERT_EQ(std::rename(dir.file("beast.log").c_str(), dir.file("beast.log.1").c_str()), 0);
  ASSERT_EQ(std::rename(dir.file("frames.log").c_str(), dir.file("frames.log.1").c_str()), 0);

  ASSERT_EQ(::kill(program->pid(), SIGHUP), 0);
  // This line goes to the new beast.log, which the signal's reopen created.
  ASSERT_TRUE(log_shows("ADSB LOG OPENED."));
  ASSERT_TRUE(line.write(kAllCall + ";\n" + kAllCall + ";\n"));
  // Waiting for two all-calls in the new frame log proves the reopened file receives frames.
  ASSERT_TRUE(log_shows(kAllCall, "frames.log", 2));
  ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
  ASSERT_EQ(program->wait_for_exit(kWait), std::optional<int>(0));

  const std::vector<std::string> old_log =
      support::log_lines(dir.read_file("beast.log.1"));
  ASSERT_GE(old_log.size(), 2u);
  EXPECT_EQ(old_log.front(), "1 LOG OPENED.");
  // Closing messages go to the old files before the new ones are opened.
  EXPECT_EQ(old_log[old_log.size() - 2], "1 ADSB LOG CLOSED.");
  EXPECT_EQ(old_log.back(), "1 LOG CLOSED.");
  const std::vector<std::string> new_log = log();
  ASSERT_GE(new_log.size(), 3u);
  EXPECT_EQ(new_log[0], "1 LOG OPENED.");
  EXPECT_EQ(new_log[1], "1 ADSB LOG OPENED.");
  EXPECT_EQ(new_log.back(), "1 Process stopped.");

  // The identification went only to the old frame log, and the all-calls only to the new one.
  EXPECT_EQ(support::log_lines(dir.read_file("frames.log.1")),
            std::vector<std::string>{kIdentification + ";"});
  EXPECT_EQ(support::log_lines(dir.read_file("frames.log")),
            (std::vector<std::string>{kAllCall + ";", kAllCall + ";"}));
}

// A rotation that finds the frame log's folder gone loses no more than the
// frames heard while it is gone: the next SIGHUP after the folder is back opens
// the frame log again.
TEST_F(stats_end_to_end, sighup_reopens_the_frame_log_once_its_folder_is_back) {
  ASSERT_EQ(::mkdir(dir.file("frames").c_str(), 0700), 0);
  ASSERT_TRUE(start("adsb_log_name = frames/frames.log\n", false)) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(kIdentification + ";\n"));
  ASSERT_TRUE(log_shows(kIdentification, "frames/frames.log"));
  // Moving the folder away makes the reopen at the next SIGHUP fail.
  ASSERT_EQ(std::rename(dir.file("frames").c_str(), dir.file("frames.1").c_str()), 0);

  ASSERT_EQ(::kill(program->pid(), SIGHUP), 0);
  // The failure is reported at this point, and the binary keeps running.
  ASSERT_TRUE(log_shows("2 Unable to open ADSB log file")) << dir.read_file("beast.log");
  ASSERT_EQ(::mkdir(dir.file("frames").c_str(), 0700), 0);
  ASSERT_EQ(::kill(program->pid(), SIGHUP), 0);
  // beast.log was never moved, so the first "ADSB LOG OPENED." comes from start-up. A second one
  // proves the reopen after the folder came back.
  ASSERT_TRUE(log_shows("ADSB LOG OPENED.", "beast.log", 2)) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(kAllCall + ";\n"));
  // Frames written while the folder was gone are lost. This one comes after the reopen and must be
  // there.
  ASSERT_TRUE(log_shows(kAllCall, "frames/frames.log"));
  ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
  ASSERT_EQ(program->wait_for_exit(kWait), std::optional<int>(0));

  // The reopen failure is the only output on standard error, and it appears once.
  EXPECT_EQ(program->err(), "ERROR: Unable to open ADSB log file\n");
  EXPECT_EQ(count_in("beast.log", "Unable to open ADSB log file"), 1u);
  // The new file holds only the all-call; the identification stayed in the moved folder.
  EXPECT_EQ(support::log_lines(dir.read_file("frames/frames.log")),
            std::vector<std::string>{kAllCall + ";"});
}

}  // namespace
