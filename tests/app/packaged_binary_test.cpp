// The Debian package's own binary and configuration, extracted into a temporary
// root by scripts/check-package, which names that root in BEASTFEED_PACKAGE_ROOT.
// Without it (an ordinary test run) the test is skipped.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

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
// position and line speed, logs in the test's directory and a free SBS-1 port.
// The shipped file follows unchanged.
std::string owner_configuration(const std::string& shipped, int sbs_port) {
  return "home_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 3000000\n"
         "log_name = beast.log\nadsb_log_name = frames.log\n"
         "sbs_port = " + std::to_string(sbs_port) + "\n" + shipped;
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
}

}  // namespace
