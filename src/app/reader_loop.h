#pragma once
// The reader thread: reads the receiver, cuts its bytes into frames, hands them to
// the frame path, sends the relay datagrams, serves the SBS-1 clients and expires
// silent aircraft.

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include "app/feeder.h"
#include "app/frame_path.h"
#include "base/byte_queue.h"
#include "base/settings.h"
#include "intake/intake_source.h"
#include "intake/line_cutter.h"
#include "intake/no_frames_watch.h"
#include "publish/publish.h"
#include "serve/output_server.h"
#include "serve/push_links.h"
#include "serve/relay_sender.h"
#include "serve/sbs_server.h"
#include "tracking/aircraft_tracker.h"

// Most bytes taken from the serial device in one pass. A 3,000,000-baud line
// delivers about 15 KB in a 50 ms pass; the margin lets a late pass catch up
// before the terminal layer (a few tens of kilobytes) overflows. A pass that
// reaches it is followed by the next without a pause.
inline constexpr std::size_t kPassReadLimit = 64 * 1024;
// Pause between passes.
inline constexpr std::chrono::microseconds kPassPause{50'000};
// The pause is cut into this many slices, and the device is emptied into
// the intake queue between them (the pass reads it after the last one): a terminal
// holds only about 18 KB, little more than 60 ms of a 3,000,000-baud line, so one
// late wake-up would otherwise overflow it. Lines are still cut, decoded and sent
// once per pass.
inline constexpr unsigned kPauseSlices = 2;
// A pass that read fewer bytes than this is followed by one sleep instead of
// slices: at that rate a pause brings less than half of what a terminal holds,
// and even a line that speeds up to its full 3,000,000 baud for the whole pause
// still fits. Most receivers send far less, and so wake the feeder half as often.
inline constexpr std::size_t kSlicedPassBytes = 8 * 1024;
// Longest wait on an idle line. The wait ends at once when bytes arrive, a client
// connects or a stop or log reopening is asked for; this bounds only how late a
// pass on a silent line expires an aircraft or notices a client that has gone.
inline constexpr std::chrono::milliseconds kIdleWait{1000};

// Everything one pass works with, set up once by reader_setup. The tracker and
// the queues belong to the feeder (or a test) and outlive the state; the reader
// thread alone uses them, apart from the table, which guards itself.
struct reader_state {
  reader_state(aircraft_tracker& tracker, byte_queue& intake, publish_outputs& outputs)
      : tracker(tracker),
        intake(intake),
        outputs(outputs),
        consumer(std::make_unique<frame_path>(tracker, outputs)) {}

  aircraft_tracker& tracker;  // tracks the frames, expires silent aircraft
  byte_queue& intake;         // bytes read and not yet cut
  publish_outputs& outputs;   // the pass's relay and SBS-1 lines; whether SBS-1 lines are wanted
  std::unique_ptr<intake_source> source;  // the receiver's device or network feed
  std::optional<relay_sender> relay;  // none when no relay is configured
  std::optional<sbs_server> sbs;      // none when the SBS-1 server is off
  std::optional<output_server> beast;  // the binary-record output; none when off
  std::optional<output_server> avr;    // the AVR text output; none when off
  std::optional<push_links> push;      // the hosts of beast_connect; none when unset
  line_cutter cutter;            // remembers whether binary records were announced
  // Where cut frames go: the frame path (tests put their own consumer here).
  std::unique_ptr<frame_consumer> consumer;
  std::size_t bytes_read = 0;    // taken from the device by this pass and the pause before it
  std::size_t last_pass_bytes = 0;  // what the last pass and the pause before it read
  bool line_was_idle = false;    // the last pass and the pause before it read nothing
  bool wait_woken_by_input = false;  // the last idle wait ended for the source or a client
  no_frames_watch frames_watch;
  // Left unset (the constructor does not initialise it): only the part that reads
  // fill (a few kilobytes from a terminal) is ever touched and kept resident.
  std::array<char, kPassReadLimit> read_buffer;
};

// Ignores SIGPIPE, opens the relay sender, the SBS-1 server, the binary-record
// and the AVR servers and makes the push links as the settings ask and takes the intake source start-up opened. True when ready; false after
// the failure's message.
bool reader_setup(reader_state& state, const feeder_settings& settings,
                  std::unique_ptr<intake_source> source);

// One pass: take waiting SBS-1 clients (SBS-1 lines are made only while there is
// one), cut and dispatch what the pause read, read the source up to the pass limit
// and cut and dispatch each read, say when bytes hold no frames (or frames come
// back), relay, serve the SBS-1, binary-record and AVR clients and the push
// hosts (emptying the pass's records and AVR lines), expire one aircraft. No pause. A fatal
// serial read error ends the process with status 1.
void reader_pass(reader_state& state);

// The pause after a pass: none after a pass that stopped at its read limit (bytes
// are waiting); otherwise kPassPause in all, emptying the device between its
// slices (within the pass's read limit) after a pass that read at least
// kSlicedPassBytes, one sleep after a quieter one. After a pass on an idle line
// it is one wait of at most kIdleWait that ends as soon as the source has bytes, a
// client connects or a request comes (control_wake_fd()); a source with nothing to
// wait on, or a wait that the source or a client ended while the pass after it
// read nothing, gets one sleep of kPassPause instead. Either way a line that
// starts sending is read within one pause, and an idle feeder wakes once a second
// instead of twenty times.
void reader_pause(reader_state& state);

// Thread entry: takes the feeder's source and reads it in passes until a stop is
// requested, reopening the logs between passes when asked to, with the feeder's
// settings, tracker and queues. A fatal read error ends the process.
void reader_thread(feeder& parts);
