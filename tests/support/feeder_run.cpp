/*
 * Runs the beastfeed program as a child process inside a temporary directory with a generated
 * beast.cfg, and observes it only through its log file and its sockets. The constructor writes a
 * configuration that points the UDP relay at the test's receiver and the SBS-1 server at a free
 * port. start launches the program and waits for its start notice, and connect_client then opens
 * an SBS-1 connection and waits until the program logs accepting it.
 */
#include "support/feeder_run.h"

#include <regex>
#include <sstream>

#include "support/log_lines.h"
#include "support/wait.h"

namespace support {

namespace {

constexpr std::chrono::milliseconds kStartWait{15'000};
constexpr std::chrono::milliseconds kAcceptWait{5000};

}  // namespace

feeder_run::feeder_run(int log_level) {
  // The constructor body runs after every member is initialized, so relay.port() and sbs_port
  // already hold their final values here.
  dir.write_file("beast.cfg", "log_level = " + std::to_string(log_level) +
                                  "\n"
                                  "log_name = beast.log\n"
                                  "adsb_log_name = frames.log\n"
                                  "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
                                  "quv_udp_ip = 127.0.0.1\n"
                                  "quv_udp_port = " + std::to_string(relay.port()) +
                                  "\n"
                                  "sbs_out = yes\n"
                                  "sbs_port = " + std::to_string(sbs_port) +
                                  "\n"
                                  "home_lat = 52.3000\nhome_lon = 4.7600\n"
                                  "baudrate = 3000000\n");
}

bool feeder_run::start(const std::string& argument) {
  program.emplace(start_beastfeed({argument}, dir.path()));
  return log_shows("Process started.", kStartWait);
}

std::unique_ptr<tcp_client> feeder_run::connect_client() {
  const std::string accepted_text = "Incoming connection: 127.0.0.1";
  // Counting first makes the wait look for one notice more than is already logged, so an earlier
  // client's notice cannot satisfy it.
  const std::size_t accepted = count_in_log(accepted_text);
  auto client = std::make_unique<tcp_client>(sbs_port, kAcceptWait);
  if (!client->connected() || !log_shows(accepted_text, kAcceptWait, accepted + 1)) return nullptr;
  return client;
}

std::size_t feeder_run::count_in_log(const std::string& text) const {
  const std::string log = dir.read_file("beast.log");
  std::size_t count = 0;
  // Searching again from at + 1 also counts overlapping occurrences of the text.
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

bool feeder_run::log_shows(const std::string& text, std::chrono::milliseconds timeout,
                           std::size_t times) const {
  return wait_until([&] { return count_in_log(text) >= times; }, timeout);
}

std::string mask_sbs_times(const std::string& sbs) {
  // The date, the comma and the time are matched as one pattern, so each date and time pair
  // becomes a single "<ts>".
  static const std::regex date_and_time(R"(\d{4}/\d{2}/\d{2},\d{2}:\d{2}:\d{2}\.\d{3})");
  return std::regex_replace(sbs, date_and_time, "<ts>");
}

std::string log_lines_of_level(const std::string& log, int level) {
  const std::string prefix = std::to_string(level) + " ";
  std::string kept;
  for (const std::string& line : log_lines(log)) {
    // Keeps only lines that start with the level followed by a space. For level 4 this keeps "4
    // UNK: ..." but not a line starting "14 " or "40".
    if (line.rfind(prefix, 0) == 0) kept += line + "\n";
  }
  return kept;
}

}  // namespace support
