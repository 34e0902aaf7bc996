#include "golden/golden_replay.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>
#include <string_view>
#include <thread>

#include "golden/golden_masks.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace golden {

namespace {

using std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

// Bytes written to the terminal at a time; the sockets are drained in between so
// that neither the SBS-1 client nor the relay socket falls behind.
constexpr std::size_t kPieceBytes = 256;
// The outputs count as complete once none of them changed for this long.
constexpr milliseconds kQuietPeriod{1000};
constexpr milliseconds kPollInterval{50};
constexpr milliseconds kStartWait{15'000};
// The reader must have gone quiet this long after start, so that the first
// snapshot cycle (9 s after start) comes after every frame of the recording.
constexpr milliseconds kLatestQuiet{8000};
// Bound for a snapshot cycle, counted from the start of the wait.
constexpr milliseconds kLatestSnapshot{20'000};
// Recordings longer than this are fed after the first snapshot cycle.
constexpr std::size_t kLongRecordingBytes = 32 * 1024;
// Once the snapshot text appeared, how long to wait for anything behind it.
constexpr milliseconds kAfterSnapshot{300};

constexpr std::string_view kSystemLog = "beast.log";
constexpr std::string_view kFrameLog = "frames.log";
constexpr std::string_view kSnapshotPrefix = "YYYY.MM.DD hh:mm:ss 5 ";

using setting = std::pair<std::string, std::string>;

// "key = value" lines as pairs, blanks around both trimmed; other lines are ignored.
std::vector<setting> parse_settings(const std::string& text) {
  std::vector<setting> parsed;
  std::istringstream lines(text);
  const auto trimmed = [](const std::string& part) {
    const std::size_t first = part.find_first_not_of(" \t\r");
    const std::size_t last = part.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
  };
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    parsed.emplace_back(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
  }
  return parsed;
}

std::string config_text(int relay_port, int sbs_port, const std::string& settings) {
  std::vector<setting> config = {
      {"log_level", "5"},
      {"log_name", std::string(kSystemLog)},
      {"adsb_log_name", std::string(kFrameLog)},
      {"tarvo_name", ""},
      {"tarvo_login", ""},
      {"tarvo_password", ""},
      {"quv_udp_ip", "127.0.0.1"},
      {"quv_udp_port", std::to_string(relay_port)},
      {"sbs_out", "yes"},
      {"sbs_port", std::to_string(sbs_port)},
      {"home_lat", "52.3000"},
      {"home_lon", "4.7600"},
      {"baudrate", "3000000"},
  };
  for (const setting& given : parse_settings(settings)) {
    auto same_key = [&](const setting& own) { return own.first == given.first; };
    const auto own = std::find_if(config.begin(), config.end(), same_key);
    if (own != config.end()) {
      own->second = given.second;
    } else {
      config.push_back(given);
    }
  }
  std::string text;
  for (const auto& [key, value] : config) text += key + " = " + value + "\n";
  return text;
}

class session {
 public:
  explicit session(const std::string& settings) {
    dir_.write_file("beast.cfg", config_text(relay_.port(), sbs_port_, settings));
  }

  std::string start() {
    started_ = steady::now();
    program_.emplace(support::start_beastfeed({line_.slave_path()}, dir_.path()));
    if (!wait_for_log("Process started.")) return "the binary did not start";
    client_.emplace(sbs_port_, kStartWait);
    if (!client_->connected()) return "no SBS-1 connection";
    if (!wait_for_log("Incoming connection: 127.0.0.1")) return "SBS-1 client not accepted";
    return {};
  }

  std::string feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t piece = std::min(bytes.size(), kPieceBytes);
      if (!line_.write(bytes.substr(0, piece))) return "writing to the terminal failed";
      bytes.remove_prefix(piece);
      drain();
    }
    return {};
  }

  // Waits for the next snapshot cycle (the system log grows while the reader is idle).
  bool wait_for_cycle() {
    return wait_for_log_growth(dir_.read_file(kSystemLog).size(), steady::now() + kLatestSnapshot);
  }
  void restart_clock() { started_ = steady::now(); }

  // Waits until no output changes any more; returns the system log's length then.
  std::optional<std::size_t> wait_until_quiet(steady::time_point deadline) {
    std::string last = fingerprint();
    auto quiet_since = steady::now();
    while (steady::now() < deadline) {
      std::this_thread::sleep_for(kPollInterval);
      drain();
      const std::string now = fingerprint();
      if (now != last) {
        last = now;
        quiet_since = steady::now();
      } else if (steady::now() - quiet_since >= kQuietPeriod) {
        return dir_.read_file(kSystemLog).size();
      }
    }
    return std::nullopt;
  }

  bool wait_for_log_growth(std::size_t length, steady::time_point deadline) {
    while (steady::now() < deadline) {
      if (dir_.read_file(kSystemLog).size() > length) {
        std::this_thread::sleep_for(kAfterSnapshot);
        drain();
        return true;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    return false;
  }

  steady::time_point started() const { return started_; }

  outputs collect(std::size_t log_length_before_snapshot) {
    drain();
    const std::string log = dir_.read_file(kSystemLog);
    outputs result;
    result.sbs = mask_sbs_times(sbs_);
    result.relay = relay_text_;
    result.frame_log = mask_log_times(dir_.read_file(kFrameLog));
    result.log = mask_log_times(log.substr(0, log_length_before_snapshot));
    result.snapshot = snapshot_text(mask_log_times(log.substr(log_length_before_snapshot)));
    return result;
  }

  std::string diagnosis() const {
    return "system log:\n" + dir_.read_file(kSystemLog) + "standard error:\n" +
           (program_ ? program_->err() : std::string());
  }

 private:
  // The snapshot text as logged: one level-5 message; the logger adds a line end.
  static std::string snapshot_text(std::string logged) {
    if (logged.starts_with(kSnapshotPrefix)) logged.erase(0, kSnapshotPrefix.size());
    if (logged.ends_with('\n')) logged.pop_back();
    return logged;
  }

  bool wait_for_log(const std::string& text) const {
    return support::wait_until(
        [&] { return dir_.read_file(kSystemLog).find(text) != std::string::npos; }, kStartWait);
  }

  void drain() {
    if (client_) sbs_ += client_->read_available(milliseconds(1));
    while (std::optional<std::string> datagram = relay_.receive(milliseconds(0))) {
      relay_text_ += *datagram;
    }
  }

  std::string fingerprint() const {
    return std::to_string(sbs_.size()) + "/" + std::to_string(relay_text_.size()) + "/" +
           std::to_string(dir_.read_file(kSystemLog).size()) + "/" +
           std::to_string(dir_.read_file(kFrameLog).size());
  }

  support::temp_dir dir_;
  support::pseudo_terminal line_;
  support::udp_receiver relay_;
  int sbs_port_ = support::free_tcp_port();
  steady::time_point started_;
  std::optional<support::child_process> program_;
  std::optional<support::tcp_client> client_;
  std::string sbs_;
  std::string relay_text_;
};

}  // namespace

replay_result replay(const std::string& receiver_bytes, const std::string& settings) {
  session run(settings);
  replay_result result;
  result.failure = run.start();
  if (result.failure.empty() && receiver_bytes.size() > kLongRecordingBytes) {
    // The next cycle comes 10 seconds after this one, instead of 9 after start.
    if (!run.wait_for_cycle()) result.failure = "no first snapshot cycle was logged";
    run.restart_clock();
  }
  if (result.failure.empty()) result.failure = run.feed(receiver_bytes);
  if (!result.failure.empty()) {
    result.failure += "\n" + run.diagnosis();
    return result;
  }
  const std::optional<std::size_t> quiet_log =
      run.wait_until_quiet(run.started() + kLatestQuiet);
  if (!quiet_log) {
    result.failure = "the outputs did not settle before the first snapshot cycle\n" +
                     run.diagnosis();
    return result;
  }
  if (!run.wait_for_log_growth(*quiet_log, steady::now() + kLatestSnapshot)) {
    result.failure = "no snapshot cycle was logged\n" + run.diagnosis();
    return result;
  }
  result.captured = run.collect(*quiet_log);
  return result;
}

}  // namespace golden
