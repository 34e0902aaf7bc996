// The Debian package's own binary and configuration, extracted into a temporary
// root by scripts/check-package, which names that root in BEASTFEED_PACKAGE_ROOT.
// Without it (an ordinary test run) the test is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_lines.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

constexpr std::chrono::milliseconds kWait{5000};
const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;";

std::optional<std::string> package_root() {
  const char* root = std::getenv("BEASTFEED_PACKAGE_ROOT");
  if (root == nullptr || *root == '\0') return std::nullopt;
  return std::string(root);
}

// The owner's settings come first, since the first line naming a key counts:
// position and line speed, logs in the test's directory, free SBS-1,
// binary-record and AVR ports and no web page (its fixed port may be taken). The
// shipped file follows unchanged.
std::string owner_configuration(const std::string& shipped, int sbs_port) {
  return "home_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 3000000\n"
         "log_name = beast.log\nadsb_log_name = frames.log\nhttp_port = 0\n"
         "sbs_port = " + std::to_string(sbs_port) + "\n"
         "beast_port = " + std::to_string(support::free_tcp_port()) + "\n"
         "raw_port = " + std::to_string(support::free_tcp_port()) + "\n" + shipped;
}

constexpr char kLogrotate[] = "/usr/sbin/logrotate";

// The shipped rotation for logs in `directory`, with the signal that systemctl
// would send to the service going straight to `pid`. Owners are left out: the
// user beastfeed need not exist where the test runs.
std::string local_rotation(const std::string& shipped, const std::string& directory, int pid) {
  std::istringstream lines(shipped);
  std::string result;
  for (std::string line; std::getline(lines, line);) {
    const std::string words = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    if (words.starts_with("su ")) continue;
    if (words.starts_with("create ")) line = "\tcreate " + words.substr(7, 4);
    if (words.starts_with("systemctl kill")) line = "\t\tkill -HUP " + std::to_string(pid);
    if (const auto at = line.find("/var/log/beastfeed"); at != std::string::npos) {
      line.replace(at, std::string("/var/log/beastfeed").size(), directory);
    }
    result += line + "\n";
  }
  return result;
}

TEST(PackagedBinary, ShippedConfigurationDecodesFramesFromAPseudoTerminal) {
  const std::optional<std::string> root = package_root();
  if (!root) GTEST_SKIP() << "BEASTFEED_PACKAGE_ROOT is not set (scripts/check-package sets it)";
  const std::string binary = *root + "/usr/bin/beastfeed";
  const std::string shipped = support::read_whole_file(*root + "/etc/beastfeed/beast.cfg");
  ASSERT_FALSE(shipped.empty()) << *root;

  support::temp_dir dir;
  const auto version = support::run_process(binary, {"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("beastfeed ") + BEASTFEED_VERSION + "\n");

  const int sbs_port = support::free_tcp_port();
  dir.write_file("feeder.cfg", owner_configuration(shipped, sbs_port));
  support::pseudo_terminal line;
  support::child_process feeder(binary, {"-c", dir.file("feeder.cfg"), line.slave_path()},
                                dir.path());
  ASSERT_TRUE(support::wait_until(
      [&] { return dir.read_file("beast.log").find("Process started.") != std::string::npos; },
      kWait))
      << feeder.err() << dir.read_file("beast.log");

  support::tcp_client client(sbs_port, kWait);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(support::wait_until(
      [&] { return dir.read_file("beast.log").find("Incoming connection") != std::string::npos; },
      kWait));
  ASSERT_TRUE(line.write(kIdentification + "\r\n"));
  const std::string sbs = client.read_until("KLM1023", kWait);
  EXPECT_EQ(sbs.rfind("MSG,1,111,11111,4840D6,111111,", 0), 0u) << sbs;
  EXPECT_NE(sbs.find(",KLM1023 ,"), std::string::npos) << sbs;
  EXPECT_TRUE(support::wait_until(
      [&] { return dir.read_file("frames.log").find(kIdentification) != std::string::npos; },
      kWait));
  EXPECT_TRUE(feeder.running());

  // The shipped rotation under the running feeder: the logs move to .1, the feeder
  // reopens them under their names, and the next frame lands in the new frame log.
  if (!std::filesystem::exists(kLogrotate)) GTEST_SKIP() << kLogrotate << " is not installed";
  dir.write_file("logrotate.conf",
                 local_rotation(support::read_whole_file(*root + "/etc/logrotate.d/beastfeed"),
                                dir.path(), feeder.pid()));
  const auto rotated = support::run_process(
      kLogrotate, {"--force", "--state", dir.file("logrotate.state"), dir.file("logrotate.conf")},
      dir.path());
  ASSERT_EQ(rotated.status, 0) << rotated.err << dir.read_file("logrotate.conf");
  ASSERT_TRUE(support::wait_until(
      [&] { return dir.read_file("beast.log").find("ADSB LOG OPENED.") != std::string::npos; },
      kWait))
      << dir.read_file("beast.log");
  const std::vector<std::string> old_log = support::log_lines(dir.read_file("beast.log.1"));
  ASSERT_FALSE(old_log.empty());
  EXPECT_EQ(old_log.back(), "1 LOG CLOSED.");
  EXPECT_NE(dir.read_file("frames.log.1").find(kIdentification), std::string::npos);
  ASSERT_TRUE(line.write(kIdentification + "\r\n"));
  EXPECT_TRUE(support::wait_until(
      [&] { return dir.read_file("frames.log").find(kIdentification) != std::string::npos; },
      kWait));
  EXPECT_TRUE(feeder.running());
}

}  // namespace
