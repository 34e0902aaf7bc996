// Live intake throughput: feeds the beastfeed binary through a pseudo-terminal
// with recorded AVR traffic at a chosen frame rate and counts the relay lines
// that come out over UDP, while one SBS-1 client reads the TCP stream.
//
// Every line gets a unique receiver time stamp (a sequence number), which the
// relay line carries back unchanged, so each lost line can be told apart. Which
// lines the decoder relays at all is learnt from a reference pass at a modest
// rate after a warm-up pass (so the aircraft table knows the addresses).
//
// Run from a release build:
//   bench_intake_rate [--rates=0,8000] [--seconds=5] [--file=NAME.avr]
//                     [--receiver_buffer=BYTES] [--binary=PATH] [--idle_seconds=5]
//                     [--records] [--push]
// A rate of 0 means full speed: the sender writes as fast as the terminal takes
// the bytes (it waits for room, so nothing is refused). Every rate runs twice:
// "/sbs" with one SBS-1 client reading, "/nosbs" with sbs_out = no. BM_Idle runs
// the binary with an SBS-1 client and no input and reports its CPU per second.
// --binary chooses another build of the feeder, for side-by-side runs. --records
// sends every frame as a binary receiver record instead of an AVR line (the relay
// line that comes back is the same). --push adds one push host (beast_connect)
// on 127.0.0.1 that reads and drops the binary records it gets.
// The sender stands for the receiver: with --receiver_buffer=0 (the default) it
// drops whatever the terminal does not take at once; with a buffer, bytes wait
// there (up to that many) while the reader is late, as in a receiver's FIFO.
// Reported per rate: achieved frames/s and bytes/s, lines lost, relay lines seen,
// the binary's CPU time per frame (all its threads) and its peak resident memory
// (VmHWM) at the end of the run. BM_BareTerminalReader
// runs the same traffic into a reader that only empties the terminal every 50 ms,
// which shows what the machine's scheduling alone loses at that rate and what the
// reading alone costs (its thread's CPU per frame).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "beast_records.h"

namespace {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Digits of the receiver time stamp, which carries the sequence number.
constexpr std::size_t kStampDigits = 12;
// Pacing step of the writer.
constexpr auto kTick = std::chrono::microseconds(1000);
// Rate of the warm-up and reference passes.
constexpr double kReferenceRate = 2000;
// The output is complete once nothing arrives for this long.
constexpr milliseconds kQuiet{400};
constexpr milliseconds kStartTimeout{15'000};

std::vector<double> chosen_rates = {0, 8000};
double chosen_seconds = 5;
std::string chosen_file = "beast_ulss7_2018.avr";
std::size_t chosen_receiver_buffer = 0;
std::string chosen_binary = BEASTFEED_BINARY;
double chosen_idle_seconds = 5;
bool chosen_records = false;
bool chosen_push = false;
// Bytes queued ahead of the terminal at full speed.
constexpr std::size_t kFullSpeedBacklog = 64 * 1024;
// Longest time the sender keeps trying to hand over a backlog after the last line.
constexpr auto kDrainLimit = std::chrono::seconds(30);

// The frame digits of every recorded line (without start character, stamp and ';').
std::vector<std::string> load_frames(const std::string& path) {
  std::vector<std::string> frames;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 2 || line.back() != ';') continue;
    if (line[0] == '@') {
      frames.push_back(line.substr(1 + kStampDigits, line.size() - 2 - kStampDigits));
    } else if (line[0] == '*') {
      frames.push_back(line.substr(1, line.size() - 2));
    }
  }
  return frames;
}

std::string numbered_line(const std::vector<std::string>& frames, std::uint64_t sequence) {
  char stamp[kStampDigits + 1];
  std::snprintf(stamp, sizeof stamp, "%012llX", static_cast<unsigned long long>(sequence));
  std::string line("@");
  line.append(stamp).append(frames[sequence % frames.size()]).append(";\n");
  if (!chosen_records) return line;
  std::string record;
  append_record_from_avr_line(record, line);
  return record;
}

// Sequence numbers of the relay lines in a run of datagrams ("AV@<stamp>...;\n").
void collect_sequences(const std::string& text, std::vector<std::uint64_t>& out) {
  std::size_t at = 0;
  while ((at = text.find("AV@", at)) != std::string::npos) {
    if (at + 3 + kStampDigits <= text.size()) {
      out.push_back(std::stoull(text.substr(at + 3, kStampDigits), nullptr, 16));
    }
    at += 3;
  }
}

// CPU time used so far by every thread of a process, in nanoseconds.
std::uint64_t process_cpu_ns(pid_t pid) {
  std::uint64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    std::uint64_t on_cpu = 0;
    if (stat >> on_cpu) total += on_cpu;
  }
  return total;
}

// Peak resident set of a process (VmHWM), in kilobytes; 0 when unknown.
std::uint64_t peak_rss_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

int bound_udp_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int buffer = 8 * 1024 * 1024;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// A TCP socket listening on an ephemeral port of 127.0.0.1.
int listening_tcp_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 1);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

int free_tcp_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct feed_result {
  std::uint64_t first = 0, end = 0;  // sequence numbers offered: [first, end)
  std::uint64_t bytes = 0;           // bytes the terminal took
  std::uint64_t refused = 0;         // bytes dropped: the terminal and the buffer were full
  std::uint64_t largest_backlog = 0; // most bytes waiting for the terminal at once
  double seconds = 0;
};

// Writes lines from `first` on into the (non-blocking) terminal master at `rate`
// frames per second for `seconds`. What the terminal does not take at once waits
// in the sender, like a receiver's own buffer, up to `chosen_receiver_buffer`
// bytes; beyond that the newest bytes are dropped.
feed_result feed_terminal(int master, const std::vector<std::string>& frames, std::uint64_t first,
                          double rate, double seconds) {
  feed_result result;
  result.first = first;
  const std::uint64_t total = static_cast<std::uint64_t>(rate * seconds);
  const auto start = steady::now();
  std::uint64_t next = first;
  std::string pending;
  while (next < first + total || (!pending.empty() && steady::now() - start < kDrainLimit)) {
    const double elapsed = std::chrono::duration<double>(steady::now() - start).count();
    const auto due = std::min<std::uint64_t>(first + total,
                                             first + static_cast<std::uint64_t>(elapsed * rate));
    for (; next < due; ++next) pending += numbered_line(frames, next);
    if (!pending.empty()) {
      const ssize_t taken = ::write(master, pending.data(), pending.size());
      const std::size_t accepted = taken > 0 ? static_cast<std::size_t>(taken) : 0;
      result.bytes += accepted;
      pending.erase(0, accepted);
      result.largest_backlog = std::max<std::uint64_t>(result.largest_backlog, pending.size());
      if (pending.size() > chosen_receiver_buffer) {
        result.refused += pending.size() - chosen_receiver_buffer;
        pending.resize(chosen_receiver_buffer);
      }
    }
    std::this_thread::sleep_for(kTick);
  }
  result.refused += pending.size();
  result.end = next;
  result.seconds = std::chrono::duration<double>(steady::now() - start).count();
  return result;
}

// Writes lines from `first` on into the terminal master as fast as it takes them,
// for `seconds`: the sender waits for room, so no byte is refused.
feed_result feed_full_speed(int master, const std::vector<std::string>& frames,
                            std::uint64_t first, double seconds) {
  feed_result result;
  result.first = first;
  const auto start = steady::now();
  const auto stop = start + std::chrono::duration_cast<steady::duration>(
                                std::chrono::duration<double>(seconds));
  std::uint64_t next = first;
  std::string pending;
  while (steady::now() < stop || !pending.empty()) {
    if (steady::now() < stop) {
      while (pending.size() < kFullSpeedBacklog) pending += numbered_line(frames, next++);
    }
    const ssize_t taken = ::write(master, pending.data(), pending.size());
    if (taken > 0) {
      result.bytes += static_cast<std::uint64_t>(taken);
      pending.erase(0, static_cast<std::size_t>(taken));
      continue;
    }
    if (steady::now() - start > std::chrono::duration<double>(seconds) + kDrainLimit) break;
    pollfd room{master, POLLOUT, 0};
    ::poll(&room, 1, 10);
  }
  result.refused = pending.size();
  result.end = next;
  result.seconds = std::chrono::duration<double>(steady::now() - start).count();
  return result;
}

feed_result feed_at(int master, const std::vector<std::string>& frames, std::uint64_t first,
                    double rate, double seconds) {
  if (rate <= 0) return feed_full_speed(master, frames, first, seconds);
  return feed_terminal(master, frames, first, rate, seconds);
}

// A raw pseudo-terminal pair; the master is non-blocking.
struct terminal_pair {
  int master = -1, slave = -1;
  std::string slave_name;
  terminal_pair() {
    char name[128];
    ::openpty(&master, &slave, name, nullptr, nullptr);
    slave_name = name;
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~terminal_pair() {
    ::close(master);
    ::close(slave);
  }
  terminal_pair(const terminal_pair&) = delete;
  terminal_pair& operator=(const terminal_pair&) = delete;
};

// One running binary with its receiver line, relay destination and SBS-1 client.
class intake_rig {
 public:
  intake_rig(std::size_t frame_count, bool sbs_out)
      : frame_count_(frame_count), sbs_out_(sbs_out) {
    char pattern[] = "/tmp/beastfeed-bench-XXXXXX";
    directory_ = ::mkdtemp(pattern);
    relay_fd_ = bound_udp_socket(relay_port_);
    sbs_port_ = free_tcp_port();
    if (chosen_push) {
      push_fd_ = listening_tcp_socket(push_port_);
      push_thread_ = std::thread([this] { drain_push(); });
    }
    write_config();
    start(line_.slave_name.c_str());
    relay_thread_ = std::thread([this] { receive_relay(); });
    if (sbs_out_) sbs_thread_ = std::thread([this] { read_sbs(); });
  }

  ~intake_rig() {
    stop_ = true;
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    relay_thread_.join();
    if (sbs_thread_.joinable()) sbs_thread_.join();
    if (push_thread_.joinable()) push_thread_.join();
    if (push_fd_ >= 0) ::close(push_fd_);
    ::close(relay_fd_);
    std::filesystem::remove_all(directory_);
  }

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

  feed_result feed(const std::vector<std::string>& frames, std::uint64_t first, double rate,
                   double seconds) {
    return feed_at(line_.master, frames, first, rate, seconds);
  }

  // True once the SBS-1 client is connected (always true without SBS-1 output).
  bool wait_for_client() const {
    const auto deadline = steady::now() + kStartTimeout;
    while (sbs_out_ && !sbs_connected_ && steady::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    return !sbs_out_ || sbs_connected_;
  }

  // Waits until the relay output has been quiet for a moment.
  void settle() {
    std::size_t seen = relay_count();
    auto quiet_since = steady::now();
    const auto deadline = steady::now() + milliseconds(10'000);
    while (steady::now() - quiet_since < kQuiet && steady::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(20));
      if (relay_count() != seen) {
        seen = relay_count();
        quiet_since = steady::now();
      }
    }
  }

  // Sequence numbers relayed within [first, end).
  std::set<std::uint64_t> relayed(std::uint64_t first, std::uint64_t end) {
    std::lock_guard<std::mutex> hold(lock_);
    std::set<std::uint64_t> seen;
    for (std::uint64_t sequence : sequences_) {
      if (sequence >= first && sequence < end) seen.insert(sequence);
    }
    return seen;
  }

  std::uint64_t sbs_bytes() const { return sbs_bytes_; }
  std::size_t frame_count() const { return frame_count_; }

 private:
  void write_config() {
    std::ofstream config(directory_ + "/beast.cfg");
    config << "log_level = 3\nlog_name = beast.log\n"
           << "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
           << "quv_udp_ip = 127.0.0.1\nquv_udp_port = " << relay_port_ << "\n"
           << "sbs_out = " << (sbs_out_ ? "yes" : "no") << "\nsbs_port = " << sbs_port_ << "\n"
           << "home_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 3000000\n";
    if (chosen_push) config << "beast_connect = 127.0.0.1:" << push_port_ << "\n";
  }

  // The push host: takes the binary's connection and reads it until the run ends.
  void drain_push() {
    int fd = -1;
    while (!stop_ && fd < 0) {
      pollfd waiting{push_fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) > 0) fd = ::accept4(push_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    std::vector<char> buffer(65536);
    while (!stop_ && fd >= 0) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      if (::read(fd, buffer.data(), buffer.size()) <= 0) break;
    }
    if (fd >= 0) ::close(fd);
  }

  void start(const char* slave_name) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(directory_.c_str()) != 0) ::_exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::execl(chosen_binary.c_str(), chosen_binary.c_str(), slave_name,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = steady::now() + kStartTimeout;
    while (steady::now() < deadline) {
      std::ifstream log(directory_ + "/beast.log");
      std::stringstream text;
      text << log.rdbuf();
      if (text.str().find("Process started.") != std::string::npos) {
        ready_ = true;
        return;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
  }

  std::size_t relay_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return sequences_.size();
  }

  void receive_relay() {
    std::vector<char> datagram(65536);
    std::string pending;  // a datagram may end inside a line
    std::vector<std::uint64_t> found;
    while (!stop_) {
      pollfd ready{relay_fd_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const ssize_t got = ::recv(relay_fd_, datagram.data(), datagram.size(), 0);
      if (got <= 0) continue;
      pending.append(datagram.data(), static_cast<std::size_t>(got));
      const std::size_t complete = pending.rfind('\n');
      if (complete == std::string::npos) continue;
      found.clear();
      collect_sequences(pending.substr(0, complete + 1), found);
      pending.erase(0, complete + 1);
      std::lock_guard<std::mutex> hold(lock_);
      sequences_.insert(sequences_.end(), found.begin(), found.end());
    }
  }

  void read_sbs() {
    int fd = -1;
    const auto deadline = steady::now() + kStartTimeout;
    while (!stop_ && fd < 0 && steady::now() < deadline) {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(sbs_port_));
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
        std::this_thread::sleep_for(milliseconds(20));
      }
    }
    if (fd >= 0) sbs_connected_ = true;
    std::vector<char> buffer(65536);
    while (!stop_ && fd >= 0) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      sbs_bytes_ += static_cast<std::uint64_t>(got);
    }
    if (fd >= 0) ::close(fd);
  }

  std::size_t frame_count_;
  bool sbs_out_;
  std::atomic<bool> sbs_connected_{false};
  std::string directory_;
  terminal_pair line_;
  int relay_fd_ = -1, relay_port_ = 0, sbs_port_ = 0, push_fd_ = -1, push_port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sbs_bytes_{0};
  std::mutex lock_;
  std::vector<std::uint64_t> sequences_;
  std::thread relay_thread_, sbs_thread_, push_thread_;
};

// The recorded lines, or none (with the reason given to the benchmark).
std::vector<std::string> recording(benchmark::State& state) {
  const std::string path = std::string(BEASTFEED_DATA_DIR) + "/" + chosen_file;
  auto frames = load_frames(path);
  if (frames.empty()) {
    state.SkipWithError(("no AVR lines to replay in " + path + " (folder " BEASTFEED_DATA_DIR
                         " absent?)").c_str());
  }
  return frames;
}

void BM_IntakeRate(benchmark::State& state, double rate, bool sbs_out) {
  const auto frames = recording(state);
  if (frames.empty()) return;
  for (auto _ : state) {
    intake_rig rig(frames.size(), sbs_out);
    if (!rig.ready() || !rig.wait_for_client()) {
      state.SkipWithError("the binary did not start");
      return;
    }
    const double pass_seconds = static_cast<double>(frames.size()) / kReferenceRate;
    // Warm-up: the table learns the addresses. Reference: which lines get relayed.
    rig.feed(frames, 0, kReferenceRate, pass_seconds);
    const auto reference_feed = rig.feed(frames, frames.size(), kReferenceRate, pass_seconds);
    rig.settle();
    std::set<std::uint64_t> relayed_index;
    for (std::uint64_t sequence : rig.relayed(reference_feed.first, reference_feed.end)) {
      relayed_index.insert(sequence % frames.size());
    }

    const std::uint64_t first = 2 * frames.size();
    const std::uint64_t cpu_before = process_cpu_ns(rig.pid());
    const auto measured = rig.feed(frames, first, rate, chosen_seconds);
    rig.settle();
    const std::uint64_t cpu_after = process_cpu_ns(rig.pid());

    const auto seen = rig.relayed(measured.first, measured.end);
    std::uint64_t expected = 0, lost = 0, extra = 0;
    for (std::uint64_t sequence = measured.first; sequence < measured.end; ++sequence) {
      const bool wanted = relayed_index.count(sequence % frames.size()) != 0;
      const bool arrived = seen.count(sequence) != 0;
      expected += wanted ? 1 : 0;
      lost += (wanted && !arrived) ? 1 : 0;
      extra += (!wanted && arrived) ? 1 : 0;
    }
    const double offered = static_cast<double>(measured.end - measured.first);
    state.SetIterationTime(measured.seconds);
    state.counters["frames_per_s"] = offered / measured.seconds;
    state.counters["bytes_per_s"] = static_cast<double>(measured.bytes) / measured.seconds;
    state.counters["refused_bytes"] = static_cast<double>(measured.refused);
    state.counters["largest_backlog"] = static_cast<double>(measured.largest_backlog);
    state.counters["relay_expected"] = static_cast<double>(expected);
    state.counters["relay_lost"] = static_cast<double>(lost);
    state.counters["relay_extra"] = static_cast<double>(extra);
    state.counters["cpu_us_per_frame"] =
        static_cast<double>(cpu_after - cpu_before) / 1000.0 / offered;
    state.counters["cpu_percent"] =
        static_cast<double>(cpu_after - cpu_before) / 1e7 / measured.seconds;
    state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb(rig.pid()));
    state.counters["sbs_bytes"] = static_cast<double>(rig.sbs_bytes());
  }
}

// The binary with an SBS-1 client and a relay destination but no input: what its
// wake-ups alone cost.
void BM_Idle(benchmark::State& state) {
  for (auto _ : state) {
    intake_rig rig(0, true);
    if (!rig.ready() || !rig.wait_for_client()) {
      state.SkipWithError("the binary did not start");
      return;
    }
    std::this_thread::sleep_for(milliseconds(500));
    const std::uint64_t cpu_before = process_cpu_ns(rig.pid());
    const auto start = steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(chosen_idle_seconds));
    const std::uint64_t cpu_after = process_cpu_ns(rig.pid());
    const double seconds = std::chrono::duration<double>(steady::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["idle_cpu_us_per_s"] =
        static_cast<double>(cpu_after - cpu_before) / 1000.0 / seconds;
    state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb(rig.pid()));
  }
}

// CPU time of the calling thread.
std::uint64_t thread_cpu_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// The same traffic into a terminal whose reader does nothing but read it all every
// 50 ms: what the machine's scheduling allows at this rate, whatever the decoder,
// and what that reading alone costs in CPU per frame.
void BM_BareTerminalReader(benchmark::State& state, double rate) {
  const auto frames = recording(state);
  if (frames.empty()) return;
  for (auto _ : state) {
    terminal_pair line;
    const int device = ::open(line.slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    std::atomic<bool> stop{false};
    double longest_gap = 0;
    std::uint64_t reader_cpu_ns = 0;
    std::thread reader([&] {
      const std::uint64_t cpu_start = thread_cpu_ns();
      std::vector<char> buffer(65536);
      auto last = steady::now();
      while (!stop) {
        while (::read(device, buffer.data(), buffer.size()) > 0) {
        }
        const auto now = steady::now();
        longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last).count());
        last = now;
        std::this_thread::sleep_for(milliseconds(50));
      }
      reader_cpu_ns = thread_cpu_ns() - cpu_start;
    });
    const auto measured = feed_at(line.master, frames, 0, rate, chosen_seconds);
    stop = true;
    reader.join();
    ::close(device);
    state.SetIterationTime(measured.seconds);
    state.counters["bytes_per_s"] = static_cast<double>(measured.bytes) / measured.seconds;
    state.counters["refused_bytes"] = static_cast<double>(measured.refused);
    state.counters["largest_backlog"] = static_cast<double>(measured.largest_backlog);
    state.counters["longest_read_gap_ms"] = longest_gap * 1000;
    state.counters["frames_per_s"] =
        static_cast<double>(measured.end - measured.first) / measured.seconds;
    // The floor under the feeder's own figure: reading the terminal and sleeping.
    state.counters["cpu_us_per_frame"] = static_cast<double>(reader_cpu_ns) / 1000.0 /
                                         static_cast<double>(measured.end - measured.first);
  }
}

std::vector<double> parse_rates(const std::string& text) {
  std::vector<double> rates;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) rates.push_back(std::stod(item));
  return rates;
}

// Takes the options above from the arguments that the benchmark library left alone.
void parse_own_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--rates=", 0) == 0) chosen_rates = parse_rates(argument.substr(8));
    if (argument.rfind("--seconds=", 0) == 0) chosen_seconds = std::stod(argument.substr(10));
    if (argument.rfind("--file=", 0) == 0) chosen_file = argument.substr(7);
    if (argument.rfind("--binary=", 0) == 0) chosen_binary = argument.substr(9);
    if (argument == "--records") chosen_records = true;
    if (argument == "--push") chosen_push = true;
    if (argument.rfind("--idle_seconds=", 0) == 0) {
      chosen_idle_seconds = std::stod(argument.substr(15));
    }
    if (argument.rfind("--receiver_buffer=", 0) == 0) {
      chosen_receiver_buffer = std::stoul(argument.substr(18));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  parse_own_arguments(argc, argv);
  for (double rate : chosen_rates) {
    const std::string rate_name = rate <= 0 ? "full" : std::to_string(static_cast<int>(rate));
    for (const bool sbs_out : {true, false}) {
      benchmark::RegisterBenchmark(
          ("BM_IntakeRate/" + rate_name + (sbs_out ? "/sbs" : "/nosbs")).c_str(),
          [rate, sbs_out](benchmark::State& state) { BM_IntakeRate(state, rate, sbs_out); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("BM_BareTerminalReader/" + rate_name).c_str(),
                                 BM_BareTerminalReader, rate)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_Idle", BM_Idle)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
