// scripts/run without a device, as a person trying the feeder sees it: within
// seconds an SBS-1 client on the demo port gets aircraft and the relay gets frames;
// Ctrl-C (SIGINT) ends the demo and every process it started. With a device it
// still runs the feeder on that device.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/http_client.h"
#include "support/json.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
// The demo starts binaries that are already built; the sanitizers slow them down.
constexpr milliseconds kDemoStart{10'000};
// Bounds both the demo's exit after SIGINT and each started process's disappearance.
constexpr milliseconds kStop{10'000};
constexpr std::size_t kWantedLines = 5;
constexpr std::size_t kDemoProcesses = 3;  // the replay, the log display, the feeder

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  // The demo's processes are children of the script, not of the test, so they are found by
  // scanning /proc; if it cannot be opened the list is empty and the start wait times out.
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    // Non-numeric entries such as "self" give 0 from atoi and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // pid (name) state ppid ...: the name may hold blanks, so read after the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    // After the last ')' come the state letter and then the parent pid; a process that ended
    // before its stat file was read leaves an empty line, caught by the npos check.
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

// Signal 0 only probes; only ESRCH counts as gone, so a process that exists but cannot be
// signalled is not gone.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool well_formed_sbs(const std::string& line) {
  // Types 1, 3 and 4 only, the fixed id fields, a six-digit upper-case hex address, two date and
  // time pairs, then exactly twelve more fields, 22 in all.
  static const std::regex kLine("MSG,[134],111,11111,[0-9A-F]{6},111111,[0-9/]{10},[0-9:.]{12},[0-9/]{10},"
                                "[0-9:.]{12}(,[^,]*){12}");
  return std::regex_match(line, kLine);
}

class demo_run : public testing::Test {
 protected:
  // Only pids recorded after the start wait are covered, so a failure before that leaves nothing
  // here to kill.
  void TearDown() override {
    // Whatever the demo left behind after a failure goes with the test.
    for (pid_t pid : started) {
      if (!gone(pid)) ::kill(pid, SIGKILL);
    }
  }

  support::temp_dir dir;
  support::udp_receiver relay;
  std::vector<pid_t> started;
};

TEST_F(demo_run, shows_aircraft_to_an_sbs_client_and_stops_everything_on_ctrl_c) {
  // The four ports reach the script through environment variables, so the test knows where each
  // output listens.
  const int sbs_port = support::free_tcp_port();
  const int http_port = support::free_tcp_port();
  const int beast_port = support::free_tcp_port();
  const int raw_port = support::free_tcp_port();
  support::child_process demo(
      "/usr/bin/env",
      {"BEASTFEED_BUILD_DIR=" BEASTFEED_BUILD_DIR, "BEASTFEED_DEMO_SBS_PORT=" + std::to_string(sbs_port),
       "BEASTFEED_DEMO_BEAST_PORT=" + std::to_string(beast_port),
       "BEASTFEED_DEMO_RAW_PORT=" + std::to_string(raw_port),
       "BEASTFEED_DEMO_RELAY_PORT=" + std::to_string(relay.port()),
       "BEASTFEED_DEMO_HTTP_PORT=" + std::to_string(http_port), "bash", BEASTFEED_SOURCE_DIR "/scripts/run"},
      dir.path());
  // Three direct children means the replay, log display and feeder are up; their pids are taken
  // once, here, for the shutdown check.
  ASSERT_TRUE(support::wait_until([&] { return children_of(demo.pid()).size() == kDemoProcesses; }, kDemoStart))
      << demo.out() << demo.err();
  started = children_of(demo.pid());

  support::tcp_client client(sbs_port, kDemoStart);
  ASSERT_TRUE(client.connected()) << demo.out() << demo.err();
  std::string received;
  // Reads in 100 ms slices until five newlines have arrived or the wait ends; the count is checked
  // through `complete` below, not here.
  support::wait_until(
      [&] {
        received += client.read_available(milliseconds(100));
        return static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n')) >= kWantedLines;
      },
      kDemoStart);
  std::istringstream lines(received);
  std::size_t complete = 0;
  // A partly received last line is still read as a line and checked against the pattern.
  for (std::string line; std::getline(lines, line) && complete < kWantedLines; ++complete) {
    EXPECT_TRUE(well_formed_sbs(line)) << line;
  }
  EXPECT_EQ(complete, kWantedLines) << demo.out() << demo.err();
  const std::optional<std::string> datagram = relay.receive(kDemoStart);
  ASSERT_TRUE(datagram.has_value());
  // rfind from position 0 tests for the "AV@" prefix.
  EXPECT_EQ(datagram->rfind("AV@", 0), 0u) << *datagram;

  // Binary-record and AVR clients get the frames too.
  support::tcp_client records(beast_port, kDemoStart);
  ASSERT_TRUE(records.connected());
  // Two bytes are enough to see the 0x1A escape that begins a binary record.
  const std::string record = records.read_bytes(2, kDemoStart);
  EXPECT_EQ(record.substr(0, 1), "\x1a") << "no binary record";
  support::tcp_client avr(raw_port, kDemoStart);
  ASSERT_TRUE(avr.connected());
  const std::string avr_line = avr.read_until(";\n", kDemoStart);
  EXPECT_TRUE(avr_line.starts_with("@") || avr_line.starts_with("*")) << avr_line;

  // The live map's data show the aircraft too.
  const auto aircraft = support::parse_json(support::http_get(http_port, "/data/aircraft.json").body);
  ASSERT_TRUE(aircraft.has_value());
  EXPECT_FALSE((*aircraft)["aircraft"].items.empty());

  const std::string out = demo.out();
  std::smatch work;
  // The working directory is read from the script's output before the interrupt so its removal can
  // be checked after exit.
  ASSERT_TRUE(std::regex_search(out, work, std::regex("Working directory (\\S+) "))) << out;
  ASSERT_EQ(::kill(demo.pid(), SIGINT), 0);
  // SIGINT goes to the script alone; it must exit with 0 and each recorded child must then
  // disappear within kStop.
  EXPECT_EQ(demo.wait_for_exit(kStop), 0) << demo.err();
  for (pid_t pid : started) {
    EXPECT_TRUE(support::wait_until([pid] { return gone(pid); }, kStop)) << "process " << pid << " outlived the demo";
  }
  struct stat info{};
  // A failing stat means the working directory was removed on the way out.
  EXPECT_NE(::stat(work[1].str().c_str(), &info), 0) << work[1] << " was left behind";
}

}  // namespace

namespace {

TEST(run_script, with_a_device_runs_the_feeder_on_it_in_the_current_directory) {
  const support::temp_dir dir;
  const support::pseudo_terminal line;
  const int sbs_port = support::free_tcp_port();
  dir.write_file("beast.cfg", "log_level = 3\nlog_name = beast.log\ntarvo_name =\ntarvo_login =\ntarvo_password =\n"
                              "sbs_out = yes\nsbs_port = " + std::to_string(sbs_port) +
                                  "\nhome_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 115200\n");
  // Giving the pseudo-terminal's device path as an argument makes the script run the feeder on it,
  // in the temporary directory holding beast.cfg.
  support::child_process run("/usr/bin/env",
                             {"BEASTFEED_BUILD_DIR=" BEASTFEED_BUILD_DIR, "bash", BEASTFEED_SOURCE_DIR "/scripts/run",
                              line.slave_path()},
                             dir.path());
  // The feeder logs to beast.log in the current directory, so this line shows it started there.
  ASSERT_TRUE(support::wait_until(
      [&] { return dir.read_file("beast.log").find("Process started.") != std::string::npos; }, kDemoStart))
      << run.out() << run.err();
  support::tcp_client client(sbs_port, kDemoStart);
  ASSERT_TRUE(client.connected());
  // One identification squitter for 4840D6; the SBS-1 client must then see the callsign KLM1023 on
  // a line with that address.
  ASSERT_TRUE(line.write("*8D4840D6202CC371C32CE0576098;\n"));
  EXPECT_NE(client.read_until("KLM1023", kDemoStart).find(",4840D6,"), std::string::npos);
}

}  // namespace
