/*
 * Drives one run of the binary for output-server tests. The constructor writes beast.cfg into the
 * temporary directory using the three free ports. start() launches the binary on the
 * pseudo-terminal's slave path. Each connect method opens a tcp_client and waits for the binary's
 * log to record the acceptance. Log checks re-read beast.log whole each time, and log_shows polls
 * count_in_log until its count is high enough.
 */
#include "support/output_run.h"

#include "support/wait.h"

namespace support {

namespace {

constexpr std::chrono::milliseconds kStartWait{15'000};
constexpr std::chrono::milliseconds kAcceptWait{5000};

}  // namespace

// The port fields are already set by their default initializers when this body runs, because
// members are initialized before the body.
output_run::output_run(const std::string& extra_config) {
  // The first entry of a key counts: the extra keys come first.
  dir.write_file("beast.cfg",
                 extra_config + "log_level = 3\nlog_name = beast.log\n"
                 "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
                 "sbs_out = yes\nsbs_port = " + std::to_string(sbs_port) + "\n"
                 "beast_port = " + std::to_string(beast_port) + "\n"
                 "raw_port = " + std::to_string(avr_port) + "\n"
                 "output_bind = 127.0.0.1\n"
                 "home_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 3000000\n");
}

bool output_run::start() {
  // emplace constructs the child in place. The pseudo-terminal's slave path is the binary's only
  // argument.
  program.emplace(start_beastfeed({line.slave_path()}, dir.path()));
  return log_shows("Process started.", kStartWait);
}

std::unique_ptr<tcp_client> output_run::connect(int port, const std::string& accepted_text,
                                                int receive_buffer_bytes) {
  // The count is taken before connecting, so accept messages from earlier clients are not credited
  // to this one. Example: with 1 already logged, the call waits for 2.
  const std::size_t accepted = count_in_log(accepted_text);
  auto client = std::make_unique<tcp_client>(port, kAcceptWait, receive_buffer_bytes);
  // On failure the unique_ptr is destroyed on return, which closes the socket.
  if (!client->connected() || !log_shows(accepted_text, kAcceptWait, accepted + 1)) return nullptr;
  return client;
}

std::unique_ptr<tcp_client> output_run::connect_beast_client(int receive_buffer_bytes) {
  return connect(beast_port, "Incoming binary-record connection: 127.0.0.1",
                 receive_buffer_bytes);
}

std::unique_ptr<tcp_client> output_run::connect_avr_client() {
  return connect(avr_port, "Incoming AVR connection: 127.0.0.1", 0);
}

std::unique_ptr<tcp_client> output_run::connect_sbs_client() {
  return connect(sbs_port, "Incoming connection: 127.0.0.1", 0);
}

std::size_t output_run::count_in_log(const std::string& text) const {
  const std::string log = dir.read_file("beast.log");
  std::size_t count = 0;
  // Searching again from at + 1 counts overlapping matches as well. Example: "aa" occurs twice in
  // "aaa".
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

bool output_run::log_shows(const std::string& text, std::chrono::milliseconds timeout,
                           std::size_t times) const {
  return wait_until([&] { return count_in_log(text) >= times; }, timeout);
}

}  // namespace support
