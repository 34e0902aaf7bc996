#pragma once
// Running a program (normally the beastfeed binary) as a child process in a
// chosen directory, with its standard output and standard error captured.
// Every wait is bounded; a child still running when its object goes away is killed.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace support {

// Generous bound for one start-up of the binary under the sanitizers.
inline constexpr std::chrono::milliseconds kProcessTimeout{15'000};

// A child process started at construction. Standard input is /dev/null; standard
// output and standard error go to unnamed temporary files that can be read at any
// time, while the child runs and after it ended.
class child_process {
 public:
  // Runs `program` with `args` (argv[0] is `program` itself) in `directory`.
  child_process(const std::string& program, const std::vector<std::string>& args,
                const std::string& directory);
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  child_process(child_process&& other) noexcept;
  child_process& operator=(child_process&&) = delete;

  pid_t pid() const { return pid_; }
  // True until the child has been seen to end.
  bool running();
  // Waits at most `timeout` for the child to end. Its status (shell convention:
  // the exit status, or 128 + signal number), or none when it is still running.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  // Kills the child (SIGKILL) unless it has ended, and reaps it. Returns its status.
  int kill_and_wait();

  // Everything the child wrote so far.
  std::string out() const;
  std::string err() const;

 private:
  bool reap(int options);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::optional<int> status_;
};

struct process_result {
  int status = -1;         // exit status, or 128 + signal number
  bool timed_out = false;  // the child did not end in time and was killed
  std::string out;
  std::string err;
};

// Runs the program to its end (killing it after `timeout`) and returns what it did.
process_result run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory,
                           std::chrono::milliseconds timeout = kProcessTimeout);

// The same for the beastfeed binary under test.
process_result run_beastfeed(const std::vector<std::string>& args, const std::string& directory,
                             std::chrono::milliseconds timeout = kProcessTimeout);

// Starts the beastfeed binary in the background.
child_process start_beastfeed(const std::vector<std::string>& args, const std::string& directory);

}  // namespace support
