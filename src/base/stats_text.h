#pragma once
// The statistics as text: the periodic system-log line and the Prometheus text
// exposition format. Both list every counter and gauge under the names of
// base/stats.h, in the same order.

#include <string>

#include "base/health.h"
#include "base/stats.h"

// Every metric name in the Prometheus text starts with this.
inline constexpr char kPrometheusPrefix[] = "beastfeed_";

// "Statistics: bytes_read=N lines_read=N ... aircraft=N sbs_clients=N": every
// counter, then every gauge, as name=value separated by single blanks; then for
// each push host "push:HOST:PORT=STATE,sent=N,heartbeats=N,dropped=N".
std::string stats_line(const stats_snapshot& snapshot);

// For each value: "# HELP", "# TYPE" and the sample line. Counters are named
// beastfeed_<name>_total with type counter, gauges beastfeed_<name> with type gauge.
// With push hosts, then beastfeed_push_connected, beastfeed_push_bytes_sent_total,
// beastfeed_push_heartbeats_total and beastfeed_push_dropped_total, one sample per
// host labelled host="HOST:PORT".
std::string stats_prometheus(const stats_snapshot& snapshot);

// What the statistics line and file append about health, behind every counter
// and gauge so that readers of the older text keep working:
// " seconds_since_frame=N healthy=1" (whole seconds since the last accepted
// frame, or since start while none was; healthy 1 or 0)...
std::string health_line_text(const health_report& health);
// ...and beastfeed_seconds_since_frame and beastfeed_healthy as gauges.
std::string health_prometheus(const health_report& health);

// "waiting", "connecting" or "connected", as the statistics line names a push
// host's state.
const char* push_state_name(push_link_state state);
