/*
 * Helpers for end-to-end web tests. The fixture writes a config that names two free loopback ports
 * and the pseudo-terminal, then starts the binary. Tests then talk to it over SBS-1 and HTTP while
 * the fixture watches its log file. sbs_summary folds the SBS-1 text a client received into the
 * last known state for each address. expect_same_aircraft compares that summary with the parsed
 * aircraft.json in both directions. Each fixture method waits up to kWebWait for its outcome, and
 * start must succeed before the others have a process to talk to.
 */
#include "web_fixture.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include "support/wait.h"

namespace {

// Fields of an SBS-1 line, counted from 0.
constexpr std::size_t kAddressField = 4;
constexpr std::size_t kCallsignField = 10;
constexpr std::size_t kAltitudeField = 11;
constexpr std::size_t kSpeedField = 12;
constexpr std::size_t kTrackField = 13;
constexpr std::size_t kLatField = 14;
constexpr std::size_t kLonField = 15;
// sbs_summary skips any line with a different number of comma-separated fields.
constexpr std::size_t kFieldCount = 22;

// SBS-1 prints positions with 5 decimals, aircraft.json with 6.
constexpr double kPositionTolerance = 0.0000051;
constexpr double kMotionTolerance = 0.051;

// Splits on every comma and keeps empty fields, so N commas give N + 1 fields: "a,,b" gives three,
// and a trailing comma gives an empty last field.
std::vector<std::string> fields_of(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : text) {
    if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

std::string lower_hex(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Drops only trailing spaces; leading ones stay.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::map<std::string, sbs_aircraft> sbs_summary(const std::string& sbs_text) {
  std::map<std::string, sbs_aircraft> aircraft;
  std::istringstream lines(sbs_text);
  for (std::string text; std::getline(lines, text);) {
    const std::vector<std::string> fields = fields_of(text);
    if (fields.size() != kFieldCount) continue;
    // Indexing creates the entry, so every address on a full-length line is listed even when none
    // of its values are set. The reverse check in expect_same_aircraft uses this to find aircraft
    // missing from aircraft.json.
    sbs_aircraft& plane = aircraft[lower_hex(fields[kAddressField])];
    // Later lines overwrite earlier ones, but an empty field keeps the earlier value.
    if (!fields[kCallsignField].empty()) plane.callsign = trimmed(fields[kCallsignField]);
    const int altitude = std::atoi(fields[kAltitudeField].c_str());
    // atoi gives 0 for an empty field, so 0 and below keep the earlier altitude.
    if (altitude > 0) plane.altitude = altitude;
    // Speed and track likewise keep the earlier value when the field is empty or not above 0.
    if (!fields[kSpeedField].empty() && std::atof(fields[kSpeedField].c_str()) > 0) {
      plane.speed = std::atof(fields[kSpeedField].c_str());
    }
    if (!fields[kTrackField].empty() && std::atof(fields[kTrackField].c_str()) > 0) {
      plane.track = std::atof(fields[kTrackField].c_str());
    }
    // Only the latitude field decides; the longitude is read from the same line.
    if (!fields[kLatField].empty()) {
      plane.lat = std::atof(fields[kLatField].c_str());
      plane.lon = std::atof(fields[kLonField].c_str());
      // Longitudes above 180 are taken as west of Greenwich: 359.5 becomes -0.5.
      if (plane.lon > 180) plane.lon -= 360;
      plane.has_position = true;
    }
  }
  return aircraft;
}

bool web_end_to_end::start(const std::string& home_lat, const std::string& home_lon,
                           const std::string& extra_config) {
  // The config is rewritten on every start, and extra_config goes last, after all the fixed keys.
  dir.write_file("beast.cfg",
                 "log_level = 3\n"
                 "log_name = beast.log\n"
                 "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
                 "sbs_out = yes\n"
                 "sbs_port = " + std::to_string(sbs_port) + "\n"
                 "http_port = " + std::to_string(http_port) + "\n"
                 "http_bind = 127.0.0.1\n"
                 "home_lat = " + home_lat + "\nhome_lon = " + home_lon + "\n"
                 "baudrate = 3000000\n" + extra_config);
  // When receiver_argument is set, it replaces the terminal's slave path as the single receiver
  // argument.
  program.emplace(support::start_beastfeed(
      {receiver_argument.empty() ? line.slave_path() : receiver_argument}, dir.path()));
  // True once the log shows the start line within kWebWait.
  return log_shows("Process started.");
}

std::unique_ptr<support::tcp_client> web_end_to_end::connect_sbs_client() {
  // Counts each "Incoming connection" in the log, restarting the search one character past each
  // match.
  const auto accepted = [this] {
    const std::string log = dir.read_file("beast.log");
    std::size_t count = 0;
    for (auto at = log.find("Incoming connection"); at != std::string::npos;
         at = log.find("Incoming connection", at + 1)) {
      ++count;
    }
    return count;
  };
  // Taken before connecting, so the wait below needs a new acceptance rather than an earlier
  // client's.
  const std::size_t before = accepted();
  // A large receive buffer: the test reads the lines only once the replay is done.
  constexpr int kReceiveBuffer = 4 * 1024 * 1024;
  auto client = std::make_unique<support::tcp_client>(sbs_port, kWebWait, kReceiveBuffer);
  EXPECT_TRUE(client->connected());
  // The client is returned even when either check failed; the test is already marked as failed
  // then.
  EXPECT_TRUE(support::wait_until([&] { return accepted() > before; }, kWebWait));
  return client;
}

support::http_response web_end_to_end::get(const std::string& path,
                                           const std::string& method) const {
  return support::http_get(http_port, path, method, kWebWait);
}

std::optional<support::json_value> web_end_to_end::aircraft_json() const {
  const support::http_response response = get("/data/aircraft.json");
  // A non-200 answer gives none, without parsing the body.
  if (response.status != 200) return std::nullopt;
  return support::parse_json(response.body);
}

// Rereads the whole log on each poll until the text appears or kWebWait runs out.
bool web_end_to_end::log_shows(const std::string& text) const {
  return support::wait_until(
      [&] { return dir.read_file("beast.log").find(text) != std::string::npos; }, kWebWait);
}

void expect_same_aircraft(const support::json_value& json,
                          const std::map<std::string, sbs_aircraft>& sbs) {
  std::set<std::string> in_json;
  // Each JSON aircraft must be in the summary, and SCOPED_TRACE tags its field checks with its
  // address.
  for (const support::json_value& plane : json["aircraft"].items) {
    const std::string hex = plane["hex"].text;
    in_json.insert(hex);
    const auto found = sbs.find(hex);
    if (found == sbs.end()) {
      ADD_FAILURE() << hex << " is in aircraft.json but in no SBS-1 line";
      continue;
    }
    const sbs_aircraft& expected = found->second;
    SCOPED_TRACE(hex);
    EXPECT_EQ(plane["flight"].text, expected.callsign);
    EXPECT_EQ(plane["alt_baro"].number, expected.altitude);
    EXPECT_EQ(plane.has("lat"), expected.has_position);
    EXPECT_NEAR(plane["lat"].number, expected.lat, kPositionTolerance);
    EXPECT_NEAR(plane["lon"].number, expected.lon, kPositionTolerance);
    EXPECT_EQ(plane.has("seen_pos"), expected.has_position);
    EXPECT_NEAR(plane["gs"].number, expected.speed, kMotionTolerance);
    EXPECT_NEAR(plane["track"].number, expected.track, kMotionTolerance);
    EXPECT_GE(plane["messages"].number, 1);
    EXPECT_TRUE(plane.has("seen"));
  }
  // The reverse direction: every summarised address must have appeared in aircraft.json.
  for (const auto& [hex, plane] : sbs) {
    EXPECT_EQ(in_json.count(hex), 1U) << hex << " is in the SBS-1 lines but not in aircraft.json";
  }
}
