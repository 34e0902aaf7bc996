#include "app/process_control.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/process_exit.h"
#include "base/unique_fd.h"

namespace {

// Process-wide on purpose: the signals they stand for are sent to the process,
// and the signal thread sets them for whichever thread polls them.
std::atomic<bool> stop_flag{false};
std::atomic<bool> reopen_flag{false};

// A pipe whose read end becomes readable with each request, so that a wait on
// the receiver can end for it. Both ends are non-blocking: a full pipe already
// says what a further byte would.
struct wake_pipe {
  unique_fd read_end, write_end;
  wake_pipe() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
  }
};

wake_pipe& control_wakes() {
  static wake_pipe pipe;
  return pipe;
}

void wake_reader() {
  const char byte = 1;
  if (control_wakes().write_end) {
    // A write that fails finds the pipe full, which already holds a wake-up.
    if (::write(control_wakes().write_end.get(), &byte, 1) != 1) return;
  }
}

sigset_t control_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void signal_thread(sigset_t set, feeder& parts) {
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    if (signal_number == SIGHUP) {
      request_log_reopen();
      continue;
    }
    request_stop();
    // Normally the reader ends its pass and the main thread finishes the stop
    // long before this; a reader that does not end must not keep the process.
    std::this_thread::sleep_for(kStopGrace);
    finish_clean_stop(parts);
  }
}

}  // namespace

void block_control_signals() {
  const sigset_t set = control_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool start_signal_thread(feeder& parts) {
  try {
    // The feeder lives until the process ends.
    std::thread(signal_thread, control_signals(), std::ref(parts)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool stop_requested() { return stop_flag.load(std::memory_order_relaxed); }
void request_stop() {
  stop_flag.store(true, std::memory_order_relaxed);
  wake_reader();
}

bool take_log_reopen_request() {
  // A cheap look first: this runs once a pass.
  return reopen_flag.load(std::memory_order_relaxed) &&
         reopen_flag.exchange(false, std::memory_order_relaxed);
}
void request_log_reopen() {
  reopen_flag.store(true, std::memory_order_relaxed);
  wake_reader();
}

int control_wake_fd() { return control_wakes().read_end.get(); }

void drain_control_wakes() {
  char bytes[64];
  while (control_wakes().read_end &&
         ::read(control_wakes().read_end.get(), bytes, sizeof bytes) > 0) {
  }
}

void process_control_reset() {
  stop_flag.store(false);
  reopen_flag.store(false);
  drain_control_wakes();
}

void finish_clean_stop(feeder& parts) {
  // The HTTP server ends and the range file is written before the last lines.
  parts.web.stop();
  parts.reporter.report_final();
  log_last_line(log_level::info, "Process stopped.");
  end_process(0);
}
