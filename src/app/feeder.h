#pragma once
// The feeder: everything one running process works with, built once at start-up
// and handed, part by part, to the threads that use each part.
//
//   reader thread    the tracker, the intake queue, the publishers' outputs and
//                    the intake source (reader_thread takes the feeder whole)
//   snapshot thread  the tracker's table, the snapshot queue, the identity
//   web server       the tracker (its table and home), the health monitor
//   statistics       the reporter, also used by a clean stop from the main or the
//                    signal thread, which stops the web server as well
//
// The rooms below app never see this type: each gets the parts it works on as
// arguments. A feeder is neither copied nor moved: the threads hold references
// into it.
//
// Lifetime: start-up builds the feeder and never destroys it while a thread that
// holds a part of it runs. The detached threads (snapshot, statistics, web) end
// only with the process, which run_receiver ends itself (it never returns once
// they run), so the feeder stays in place until the process exits.

#include <memory>

#include "app/stats_reporter.h"

#include "base/byte_queue.h"
#include "base/health.h"
#include "base/settings.h"
#include "intake/intake_source.h"
#include "publish/publish.h"
#include "tracking/aircraft_tracker.h"
#include "upload/upload_client.h"
#include "web/web.h"

struct feeder {
  // Takes the settings and gives the tracker their home; the queues start empty,
  // with no credentials, no source and the web server off.
  explicit feeder(const feeder_settings& settings)
      : settings(settings),
        health(health_setup{
            settings.station_name && settings.station_login && settings.station_password,
            settings.sbs_out, health_quiet_limit(), settings.beast_port != 0,
            settings.raw_port != 0}),
        reporter(settings.stats_file, health) {
    tracker.set_home(settings.home);
  }
  feeder(const feeder&) = delete;
  feeder& operator=(const feeder&) = delete;

  const feeder_settings settings;
  aircraft_tracker tracker;  // the aircraft table and the home
  byte_queue intake;         // the receiver's bytes, filled and cut by the reader thread
  publish_outputs outputs;   // relay and SBS-1 queues, drained by the reader thread
  byte_queue snapshot;       // snapshot lines, used by the snapshot thread alone
  upload_identity identity;  // station name and credentials text of the uploads
  // The receiver's device or network feed, until the reader thread takes it.
  std::unique_ptr<intake_source> source;
  // Whether frames and uploads still arrive: told by the statistics thread and
  // the web housekeeping, asked by both.
  health_monitor health;
  stats_reporter reporter;  // the periodic and the final statistics reports
  web_service web;          // the HTTP server, when one is configured
};
