// The traffic generator's recordings against the real binary: a recording fed
// through a pseudo-terminal decodes to the flights it was made from (positions
// within the resolution of the position encoding, callsigns, altitudes,
// velocities), its damaged frames are repaired or refused as their damage says,
// and the checked-in sample is exactly what its documented command makes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tools/traffic_truth.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kStartWait{15'000};
// Bound on the whole replay: about 150 KB through the terminal, under the sanitizers.
constexpr milliseconds kReplayWait{90'000};
constexpr milliseconds kTailWait{300};

// The sample recording's command line (README, "Traffic tools").
const std::vector<std::string> kSampleArguments = {"--seed", "1",  "--home", "52.2297,21.0122", "--minutes",
                                                   "10",     "--flights", "30"};
// A shorter recording around another home for the decoding tests.
const std::vector<std::string> kTestArguments = {"--seed", "20261213", "--home", "48.3538,11.7861",
                                                 "--minutes", "4"};
constexpr const char* kTestHomeLat = "48.3538";
constexpr const char* kTestHomeLon = "11.7861";

// Half of a position cell, plus the decoder's single-precision rounding and the five
// decimals of the SBS-1 line. Cells of 2^-17 of a zone: airborne latitude zones are
// 6 degrees or less, longitude zones at most 360/32 degrees in this recording's band;
// surface zones a quarter of that.
constexpr double kCells = 131072.0;
constexpr double kPrintedAndRounded = 1e-5;
constexpr double kAirborneLatTolerance = 360.0 / 59 / kCells / 2 + kPrintedAndRounded;
constexpr double kAirborneLonTolerance = 360.0 / 32 / kCells / 2 + kPrintedAndRounded;
constexpr double kSurfaceLatTolerance = 90.0 / 59 / kCells / 2 + kPrintedAndRounded;
constexpr double kSurfaceLonTolerance = 90.0 / 32 / kCells / 2 + kPrintedAndRounded;
// SBS-1 speeds, tracks and rates carry one decimal.
constexpr double kOneDecimal = 0.051;
constexpr double kPi = 3.14159265358979323846;

// SBS-1 fields, counted from 0.
constexpr std::size_t kSbsFields = 22;
constexpr std::size_t kType = 1, kAddress = 4, kCallsign = 10, kAltitude = 11, kSpeed = 12,
                      kTrack = 13, kLat = 14, kLon = 15, kRate = 16;

using sbs_line = std::vector<std::string>;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string generate(const support::temp_dir& dir, const std::vector<std::string>& arguments,
                     const std::string& name, bool with_truth) {
  std::vector<std::string> args = arguments;
  if (with_truth) args.insert(args.end(), {"--truth", dir.file(name + ".truth")});
  args.push_back(dir.file(name));
  const support::process_result result = support::run_process(BEASTFEED_TRAFFIC_BINARY, args, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  return dir.read_file(name);
}

// Failures of one check, reported together with a few examples.
class findings {
 public:
  void add(const std::string& text) {
    if (examples_.size() < kExamples) examples_ += text + "\n";
    ++count_;
  }
  std::size_t count() const { return count_; }
  const std::string& examples() const { return examples_; }

 private:
  static constexpr std::size_t kExamples = 12;
  std::size_t count_ = 0;
  std::string examples_;
};

// The binary fed with a recording through a pseudo-terminal, its SBS-1 output
// read by a client from the start, its frame log kept.
class recording_through_the_feeder : public testing::Test {
 protected:
  void SetUp() override {
    recording = generate(dir, kTestArguments, "traffic.avr", true);
    truth = traffic::read_truth(dir.read_file("traffic.avr.truth"));
    ASSERT_FALSE(truth.frames.empty());
    dir.write_file("beast.cfg", std::string("log_level = 3\nlog_name = beast.log\n"
                                            "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
                                            "adsb_log_name = frames.log\nsbs_out = yes\n") +
                                    "sbs_port = " + std::to_string(sbs_port) + "\nhome_lat = " + kTestHomeLat +
                                    "\nhome_lon = " + kTestHomeLon + "\nbaudrate = 3000000\n");
    program.emplace(support::start_beastfeed({line.slave_path()}, dir.path()));
    ASSERT_TRUE(support::wait_until([&] { return dir.read_file("beast.log").find("Process started.") != std::string::npos; },
                                    kStartWait))
        << dir.read_file("beast.log");
    client = std::make_unique<support::tcp_client>(sbs_port, kStartWait);
    ASSERT_TRUE(client->connected());
    ASSERT_TRUE(support::wait_until(
        [&] { return dir.read_file("beast.log").find("Incoming connection") != std::string::npos; }, kStartWait));
    replay();
  }

  // Writes the whole recording while reading the SBS-1 client, until the frame log
  // holds the last frame that is always accepted.
  void replay() {
    std::thread writer([this] { written = line.write(recording); });
    const std::string last = "@" + last_accepted_stamp();
    std::string sbs;
    const auto deadline = std::chrono::steady_clock::now() + kReplayWait;
    while (std::chrono::steady_clock::now() < deadline && dir.read_file("frames.log").find(last) == std::string::npos) {
      sbs += client->read_available(milliseconds(100));
    }
    sbs += client->read_available(kTailWait);
    writer.join();
    ASSERT_TRUE(written);
    frame_log = dir.read_file("frames.log");
    ASSERT_NE(frame_log.find(last), std::string::npos) << "the recording did not get through in time";
    for (const std::string& text : split(sbs, '\n')) {
      if (!text.empty()) lines.push_back(split(text, ','));
    }
  }

  std::string last_accepted_stamp() const {
    for (auto it = truth.frames.rbegin(); it != truth.frames.rend(); ++it) {
      const bool plain_all_call = it->text("kind") == "all-call" && it->text("interrogator") == "0";
      if ((plain_all_call || it->text("kind") == "identification") && !it->has("damaged")) return it->text("stamp");
    }
    return "";
  }

  std::vector<const sbs_line*> sbs_of(const std::string& icao, const std::string& type) const {
    std::vector<const sbs_line*> found;
    for (const sbs_line& line : lines) {
      if (line[kAddress] == icao && line[kType] == type) found.push_back(&line);
    }
    return found;
  }

  // When the receiver first accepted a frame of the address: its first whole
  // extended squitter or all-call reply to interrogator code 0.
  std::size_t first_accepted(const std::string& icao) const {
    for (std::size_t i = 0; i < truth.frames.size(); ++i) {
      const traffic::truth_line& frame = truth.frames[i];
      if (frame.text("icao") != icao || frame.has("damaged")) continue;
      const std::string& kind = frame.text("kind");
      if (kind == "identification" || kind == "velocity" || kind == "position" ||
          (kind == "all-call" && frame.text("interrogator") == "0")) {
        return i;
      }
    }
    return truth.frames.size();
  }

  // Every SBS-1 line has its 22 fields and names a flight of the recording.
  void expect_well_formed_lines_of_known_flights() const;
  // Each flight's callsign in every accepted identification, its altitude replies
  // in order, and every velocity message with its speed, track and vertical rate.
  void expect_callsigns_altitudes_and_velocities() const;
  // Each decoded position lies within the encoding's resolution of a position the
  // flight sent, in the order sent, with the altitude sent with it.
  void expect_positions_on_the_tracks() const;
  // Damaged frames are logged repaired, as received, or not at all, as their
  // damage says; every all-call reply is published.
  void expect_damage_outcomes() const;

  support::temp_dir dir;
  support::pseudo_terminal line;
  int sbs_port = support::free_tcp_port();
  std::optional<support::child_process> program;
  std::unique_ptr<support::tcp_client> client;
  std::string recording;
  traffic::truth truth;
  bool written = false;
  std::vector<sbs_line> lines;
  std::string frame_log;
};

void recording_through_the_feeder::expect_well_formed_lines_of_known_flights() const {
  ASSERT_GT(lines.size(), 1000u);
  findings bad;
  for (const sbs_line& line : lines) {
    const bool formed = line.size() == kSbsFields && line[0] == "MSG" &&
                        (line[kType] == "1" || line[kType] == "3" || line[kType] == "4");
    if (!formed) {
      bad.add("malformed: " + line[0]);
    } else if (truth.flight(line[kAddress]) == nullptr) {
      bad.add("no such flight: " + line[kAddress]);
    }
  }
  EXPECT_EQ(bad.count(), 0u) << bad.examples();
}

void recording_through_the_feeder::expect_callsigns_altitudes_and_velocities() const {
  findings bad;
  for (const traffic::truth_line& flight : truth.flights) {
    const std::string& icao = flight.text("icao");

    // Every identification that is accepted gives the flight's callsign.
    std::size_t identifications = 0;
    for (const auto* frame : truth.frames_of(icao, "identification")) identifications += frame->text("expect") != "refused";
    const auto callsigns = sbs_of(icao, "1");
    if (callsigns.size() != identifications) bad.add(icao + ": callsign lines " + std::to_string(callsigns.size()));
    std::string padded = flight.text("callsign");
    padded.resize(8, ' ');
    for (const auto* line : callsigns) {
      if ((*line)[kCallsign] != padded) bad.add(icao + ": callsign '" + (*line)[kCallsign] + "'");
    }

    // Altitude replies, once the aircraft is known, in their order.
    const std::size_t known = first_accepted(icao);
    std::vector<int> replied;
    for (std::size_t i = known; i < truth.frames.size(); ++i) {
      const auto& frame = truth.frames[i];
      if (frame.text("icao") == icao && frame.text("kind") == "altitude" && !frame.has("damaged")) {
        replied.push_back(static_cast<int>(frame.number("alt")));
      }
    }
    std::vector<int> published;
    for (const auto* line : sbs_of(icao, "3")) {
      if (!(*line)[kAltitude].empty() && (*line)[kLat].empty()) published.push_back(std::stoi((*line)[kAltitude]));
    }
    if (published != replied) bad.add(icao + ": altitude replies differ");

    // Velocities: every accepted message, in order, with its speed, track and rate.
    std::vector<const traffic::truth_line*> velocities;
    for (const auto* frame : truth.frames_of(icao, "velocity")) {
      if (frame->text("expect") != "refused") velocities.push_back(frame);
    }
    const auto velocity_lines = sbs_of(icao, "4");
    if (velocity_lines.size() != velocities.size()) {
      bad.add(icao + ": velocity lines " + std::to_string(velocity_lines.size()));
    } else {
      for (std::size_t i = 0; i < velocities.size(); ++i) {
        const double east = velocities[i]->number("east"), north = velocities[i]->number("north");
        const double track = std::fmod(std::atan2(east, north) * 180.0 / kPi + 360.0, 360.0);
        const sbs_line& got = *velocity_lines[i];
        if (std::fabs(std::stod(got[kSpeed]) - std::hypot(east, north)) > kOneDecimal ||
            std::fabs(std::stod(got[kTrack]) - track) > kOneDecimal ||
            std::fabs(std::stod(got[kRate]) - velocities[i]->number("vrate")) > kOneDecimal) {
          bad.add(icao + ": velocity " + got[kSpeed] + " " + got[kTrack] + " " + got[kRate]);
        }
      }
    }
  }
  EXPECT_EQ(bad.count(), 0u) << bad.examples();
}

void recording_through_the_feeder::expect_positions_on_the_tracks() const {
  findings bad;
  std::size_t decoded = 0;
  for (const traffic::truth_line& flight : truth.flights) {
    const std::string& icao = flight.text("icao");
    const auto track = truth.frames_of(icao, "position");
    std::size_t next = 0;  // positions are matched in the order they were sent
    std::string previous_kind;
    std::size_t matched = 0;
    for (const auto* line : sbs_of(icao, "3")) {
      if ((*line)[kLat].empty()) continue;
      ++decoded;
      const double lat = std::stod((*line)[kLat]), lon = std::stod((*line)[kLon]);
      const bool surface = (*line)[kAltitude] == "0";
      const std::string kind = surface ? "surface" : "airborne";
      std::size_t k = next;
      for (; k < track.size(); ++k) {
        const auto& sent = *track[k];
        if ((sent.text("surface") == "1") != surface) continue;
        const double sent_lon = std::fmod(sent.number("lon") + 360.0, 360.0);
        if (std::fabs(sent.number("lat") - lat) <= (surface ? kSurfaceLatTolerance : kAirborneLatTolerance) &&
            std::fabs(sent_lon - lon) <= (surface ? kSurfaceLonTolerance : kAirborneLonTolerance)) {
          break;
        }
      }
      if (k < track.size()) {
        if (!surface && (*line)[kAltitude] != track[k]->text("alt")) {
          bad.add(icao + ": altitude " + (*line)[kAltitude] + " at " + (*line)[kLat] + " " + (*line)[kLon]);
        }
        next = k + 1;
        ++matched;
      } else if (previous_kind.empty() || previous_kind == kind) {
        // Only the first position after landing or take-off may pair with a
        // message of the other kind, which the decoder cannot tell apart.
        bad.add(icao + ": position " + (*line)[kLat] + " " + (*line)[kLon] + " was never sent");
      }
      previous_kind = kind;
    }
    if (track.size() >= 10 && matched == 0) bad.add(icao + ": no position decoded");
  }
  EXPECT_GT(decoded, truth.frames.size() / 3);
  EXPECT_EQ(bad.count(), 0u) << bad.examples();
}

// One run of the binary serves every check: each replay takes seconds.
TEST_F(recording_through_the_feeder, decodes_to_the_flights_it_was_made_from) {
  expect_well_formed_lines_of_known_flights();
  expect_callsigns_altitudes_and_velocities();
  expect_positions_on_the_tracks();
  expect_damage_outcomes();
}

void recording_through_the_feeder::expect_damage_outcomes() const {
  std::map<std::string, std::string> logged;  // stamp -> frame as logged
  for (const std::string& text : split(frame_log, '\n')) {
    const std::size_t at = text.find('@');
    if (at != std::string::npos && text.size() > at + 13) logged[text.substr(at + 1, 12)] = text.substr(at + 13);
  }
  std::map<std::string, int> outcomes;
  findings bad;
  std::size_t all_calls = 0;
  for (const traffic::truth_line& frame : truth.frames) {
    all_calls += frame.text("kind") == "all-call";
    if (!frame.has("damaged")) continue;
    const std::string& expect = frame.text("expect");
    const auto found = logged.find(frame.text("stamp"));
    std::string got = "refused";
    if (found != logged.end()) {
      got = found->second == frame.text("original") + ";" ? "repaired"
            : found->second == frame.text("sent") + ";"   ? "as-received"
                                                          : "changed otherwise";
    }
    if (expect != "any" && got != expect) {
      bad.add(frame.text("stamp") + " " + frame.text("kind") + " " + frame.text("bits") + ": " + got +
              ", expected " + expect);
    }
    ++outcomes[expect];
  }
  EXPECT_EQ(bad.count(), 0u) << bad.examples();
  // Every kind of outcome occurs in the recording.
  for (const char* expect : {"repaired", "refused", "as-received"}) EXPECT_GT(outcomes[expect], 0) << expect;
  // Every all-call reply, whole, repaired or with an interrogator code, is published.
  std::size_t all_call_lines = 0;
  for (const sbs_line& line : lines) all_call_lines += line[kType] == "3" && line[kAltitude].empty() && line[kLat].empty();
  EXPECT_EQ(all_call_lines, all_calls);
}

TEST(traffic_generator, the_sample_recording_is_what_its_documented_command_makes) {
  const support::temp_dir dir;
  const std::string made = generate(dir, kSampleArguments, "sample.avr", false);
  const std::string sample = support::read_whole_file(std::string(BEASTFEED_SOURCE_DIR) + "/samples/sample.avr");
  ASSERT_FALSE(sample.empty());
  EXPECT_TRUE(made == sample) << "samples/sample.avr differs from the generator's output (" << made.size()
                              << " bytes made, " << sample.size() << " checked in)";
}

}  // namespace
