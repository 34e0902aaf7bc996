#pragma once
// The statistics as text: the periodic system-log line and the Prometheus text
// exposition format. Both list every counter and gauge under the names of
// base/stats.h, in the same order.

#include <string>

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
