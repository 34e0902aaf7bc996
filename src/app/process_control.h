#pragma once
// Stopping and log rotation by signal. SIGINT and SIGTERM ask the process to stop
// cleanly; SIGHUP asks it to reopen its log files. The three signals are blocked
// in every thread and taken by a thread of their own with sigwait, so no work is
// done inside a signal handler. The reader thread polls the requests once a pass;
// a reader waiting on an idle line is woken by them through control_wake_fd().

#include <chrono>

#include "app/feeder.h"

// How long the reader gets to end its pass after a stop request before the stop
// goes ahead without it.
inline constexpr std::chrono::seconds kStopGrace{2};

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread; threads created later
// inherit the mask. Call before any other thread is created.
void block_control_signals();
// Starts the detached thread that waits for the blocked signals. False when it
// cannot be started. A stop it finishes itself does what finish_clean_stop does
// with `parts`, which lives until the process ends.
bool start_signal_thread(feeder& parts);

// True once a stop was requested.
bool stop_requested();
void request_stop();
// True once for every request made since the last call.
bool take_log_reopen_request();
void request_log_reopen();
// Readable once a stop or log reopening has been requested since the last
// drain_control_wakes(): a reader waiting on an idle line includes it in its wait.
int control_wake_fd();
// Empties control_wake_fd(); the requests themselves stay pending.
void drain_control_wakes();
// Forgets every request (for tests).
void process_control_reset();

// The end of a clean stop: the last statistics report, "Process stopped." at the
// notice level, the logs flushed, exit status 0. Safe to call from two threads at
// once: the first one ends the process, the other waits for that.
[[noreturn]] void finish_clean_stop(feeder& parts);
