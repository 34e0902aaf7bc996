/*
 * Runs a program as a child process with its output captured. The constructor builds argv and
 * forks, and the child redirects its standard streams and execs. Output goes to unlinked temporary
 * files that the parent reads at any time with pread. reap stores the status on the first
 * successful waitpid. running, wait_for_exit, kill_and_wait and the destructor all go through that
 * cached result. run_process combines waiting, killing on timeout and reading the captured output.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace support {

namespace {

constexpr std::chrono::milliseconds kReapInterval{5};

// An unnamed temporary file for one output stream of the child.
int make_capture_file() {
  char name[] = "/tmp/beastfeed-output-XXXXXX";
  // mkostemp replaces the XXXXXX in place. The immediate unlink leaves only the descriptor, so the
  // file disappears once it is closed.
  const int fd = ::mkostemp(name, O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("mkostemp failed");
  ::unlink(name);
  return fd;
}

// pread uses its own offset and leaves the descriptor's file offset alone. The child writes
// through that same offset, because it shares the open file.
std::string read_capture(int fd) {
  std::string text;
  char chunk[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, offset);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    offset += got;
  }
  return text;
}

int shell_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // Shell convention: a child killed by SIGKILL (9) gives 137. Any other state gives -1.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Only async-signal-safe calls between fork and exec: the test process may have
// other threads running.
[[noreturn]] void exec_child(const char* directory, int out_fd, int err_fd, char* const argv[]) {
  const int null_fd = ::open("/dev/null", O_RDONLY);
  // dup2 does not carry O_CLOEXEC over to the new descriptor, so standard output and standard
  // error survive the exec while the originals close.
  if (null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
      ::dup2(err_fd, STDERR_FILENO) < 0 || ::chdir(directory) != 0) {
    ::_exit(127);
  }
  // Keep the test's own descriptors (pseudo-terminal masters, sockets) out of the child.
  ::close_range(3, ~0U, 0);
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

child_process::child_process(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory)
    : out_fd_(make_capture_file()), err_fd_(make_capture_file()) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `words`, which stays alive through the fork; the child uses these pointers
  // before it execs.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) exec_child(directory.c_str(), out_fd_, err_fd_, argv.data());
}

// The moved-from object is left with pid -1 and descriptors -1, so its destructor neither kills
// nor closes anything.
child_process::child_process(child_process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)) {}

child_process::~child_process() {
  // pid_ > 0 skips moved-from objects.
  if (pid_ > 0) kill_and_wait();
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

bool child_process::reap(int options) {
  // After a successful waitpid the pid no longer belongs to the child, so waitpid is never called
  // twice.
  if (status_) return true;
  int wait_status = 0;
  const pid_t done = ::waitpid(pid_, &wait_status, options);
  // With WNOHANG, waitpid returns 0 while the child still runs, and -1 on an error. Both report
  // the child as not ended.
  if (done == pid_) {
    status_ = shell_status(wait_status);
    return true;
  }
  return false;
}

bool child_process::running() { return !reap(WNOHANG); }

std::optional<int> child_process::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polling every 5 ms honors the timeout, where a blocking wait could hang.
  while (!reap(WNOHANG)) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kReapInterval);
  }
  return status_;
}

int child_process::kill_and_wait() {
  if (!reap(WNOHANG)) {
    ::kill(pid_, SIGKILL);
    reap(0);  // SIGKILL cannot be caught: this wait ends
  }
  // Gives -1 only when waitpid itself failed.
  return status_.value_or(-1);
}

std::string child_process::out() const { return read_capture(out_fd_); }
std::string child_process::err() const { return read_capture(err_fd_); }

process_result run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory, std::chrono::milliseconds timeout) {
  child_process child(program, args, directory);
  process_result result;
  const std::optional<int> status = child.wait_for_exit(timeout);
  result.timed_out = !status.has_value();
  // On timeout the status comes from the kill, typically 137.
  result.status = status ? *status : child.kill_and_wait();
  // The output is read after the child has ended, so everything it wrote is in the files.
  result.out = child.out();
  result.err = child.err();
  return result;
}

process_result run_beastfeed(const std::vector<std::string>& args, const std::string& directory,
                             std::chrono::milliseconds timeout) {
  return run_process(BEASTFEED_BINARY, args, directory, timeout);
}

child_process start_beastfeed(const std::vector<std::string>& args, const std::string& directory) {
  return child_process(BEASTFEED_BINARY, args, directory);
}

}  // namespace support
