// The system log and the frame log on a disk that fills up and empties again, as
// the real binary meets it: a small file system of its own under the run's
// folder, filled to the last byte by the test while frames come in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/feeder_run.h"
#include "support/log_lines.h"
#include "support/pty.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 5s;
// Room on the small disk: a few pages beyond what the logs start with.
constexpr const char* kDiskOptions = "size=64k";
// Frames sent while the disk is full: more bytes than any page of the log has left.
constexpr int kFramesOnAFullDisk = 200;

const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;";
const std::string kAllCall = "@0000182135285D3981E46DC8E0;";

// A tmpfs mounted on a folder for as long as the object lives.
class small_disk {
 public:
  explicit small_disk(std::string path) : path_(std::move(path)) {
    if (::mkdir(path_.c_str(), 0700) != 0) return;
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, kDiskOptions) == 0;
  }
  ~small_disk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;

  bool mounted() const { return mounted_; }
  // Writes a file until the disk takes no more.
  void fill() const {
    const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    const std::string byte = "f";
    while (fd >= 0 && ::write(fd, byte.data(), 1) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  void empty() const { std::remove((path_ + "/filler").c_str()); }

 private:
  std::string path_;
  bool mounted_ = false;
};

struct full_disk_case {
  const char* name;
  int log_level;
  const char* config_line;  // the log that goes to the small disk ...
  const char* moved_line;   // ... and where it goes
  const char* log_on_disk;
  // Where the failure is told, and the message that says the writes work again.
  bool told_on_stderr;
  const char* failure;
  const char* recovery;
};

void PrintTo(const full_disk_case& c, std::ostream* out) { *out << c.name; }

class full_disk : public testing::TestWithParam<full_disk_case> {
 protected:
  // Moves the chosen log to the small disk in the run's configuration.
  void put_log_on_disk(const std::string& from, const std::string& to) {
    std::string config = run.dir.read_file("beast.cfg");
    config.replace(config.find(from), from.size(), to);
    run.dir.write_file("beast.cfg", config);
  }
  std::string all_logs() const {
    return run.dir.read_file("beast.log") + run.dir.read_file("disk/beast.log");
  }

  support::feeder_run run{GetParam().log_level};
  support::pseudo_terminal line;
  small_disk disk{run.dir.file("disk")};
};

// Every line of a log file is whole: its time stamp, then the text, then the line
// feed; a torn line would run into the next one.
void expect_whole_lines(const std::string& text, const std::regex& line_form) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "no line feed after " << text.substr(start);
    const std::string one = text.substr(start, end - start);
    EXPECT_TRUE(one.empty() || std::regex_match(one, line_form)) << one;
    start = end + 1;
  }
}

TEST_P(full_disk, failures_are_told_once_counted_and_leave_no_torn_line) {
  const full_disk_case& c = GetParam();
  if (!disk.mounted()) GTEST_SKIP() << "no small file system could be mounted here (needs root)";
  put_log_on_disk(c.config_line, c.moved_line);
  run.program.emplace(support::start_beastfeed({line.slave_path()}, run.dir.path()));
  ASSERT_TRUE(support::wait_until(
      [&] { return all_logs().find("Process started.") != std::string::npos; }, kWait));
  ASSERT_TRUE(line.write(kIdentification + "\n"));
  ASSERT_TRUE(support::wait_until(
      [&] {
        return !run.dir.read_file("frames.log").empty() ||
               !run.dir.read_file("disk/frames.log").empty();
      },
      kWait));

  disk.fill();
  std::string burst;
  for (int i = 0; i < kFramesOnAFullDisk; ++i) burst += kIdentification + "\n";
  ASSERT_TRUE(line.write(burst));
  ASSERT_TRUE(support::wait_until(
      [&] {
        const std::string told = c.told_on_stderr ? run.program->err() : all_logs();
        return told.find(c.failure) != std::string::npos;
      },
      kWait))
      << all_logs() << run.program->err();
  // More failures within the minute are counted, not told.
  ASSERT_TRUE(line.write(burst));

  disk.empty();
  // A frame for the frame log, and one that the level-4 system log tells about.
  ASSERT_TRUE(line.write(kAllCall + "\n" + kIdentification + "\n"));
  ASSERT_TRUE(support::wait_until([&] { return all_logs().find(c.recovery) != std::string::npos; },
                                  kWait))
      << all_logs();
  ASSERT_EQ(::kill(run.program->pid(), SIGTERM), 0);
  ASSERT_EQ(run.program->wait_for_exit(kWait), std::optional<int>(0));

  const std::string told = c.told_on_stderr ? run.program->err() : all_logs();
  std::size_t times = 0;
  for (auto at = told.find(c.failure); at != std::string::npos; at = told.find(c.failure, at + 1)) {
    ++times;
  }
  EXPECT_EQ(times, 1u) << told;
  // The last statistics count the failed writes.
  const std::string logs = all_logs();
  const std::size_t last_report = logs.rfind("Statistics:");
  ASSERT_NE(last_report, std::string::npos) << logs;
  const std::string report = logs.substr(last_report, logs.find('\n', last_report) - last_report);
  EXPECT_NE(report.find(" log_write_errors="), std::string::npos) << report;
  EXPECT_EQ(report.find(" log_write_errors=0 "), std::string::npos) << report;
  const std::regex stamped(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d .+)");
  expect_whole_lines(run.dir.read_file(c.log_on_disk), stamped);
  // The frames after the recovery are there.
  if (std::string(c.log_on_disk) == "disk/frames.log") {
    EXPECT_NE(run.dir.read_file(c.log_on_disk).find(kAllCall), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, full_disk,
    testing::Values(full_disk_case{"FrameLog", 3, "adsb_log_name = frames.log",
                                   "adsb_log_name = disk/frames.log",
                                   "disk/frames.log", false,
                                   "2 Unable to write ADSB log file: No space left on device",
                                   "1 ADSB log file written again"},
                    full_disk_case{"SystemLog", 4, "log_name = beast.log",
                                   "log_name = disk/beast.log", "disk/beast.log", true,
                                   "ERROR: Unable to write log file: No space left on device\n",
                                   "1 Log file written again"}),
    [](const testing::TestParamInfo<full_disk_case>& info) {
      return std::string(info.param.name);
    });

}  // namespace
