/*
 * Renders a stats_snapshot and a health_report as text: either one system-log line of name=value
 * pairs, or Prometheus exposition blocks made of HELP, TYPE and sample lines. Both forms walk the
 * counters and gauges through for_each_value, so they share one order with the older values first,
 * and both put the push hosts after them. Names and help come from describe, and every Prometheus
 * name starts with kPrometheusPrefix.
 */
#include "base/stats_text.h"

#include <cstddef>

namespace {

constexpr char kLineLead[] = "Statistics:";
constexpr char kCounterSuffix[] = "_total";

template <typename Value>
void append_metric(std::string& text, const stat_description& description, const char* suffix,
                   const char* type, Value value) {
  // frames_clean with kCounterSuffix becomes beastfeed_frames_clean_total; a gauge passes an empty
  // suffix and keeps its bare name.
  const std::string name = kPrometheusPrefix + std::string(description.name) + suffix;
  text += "# HELP " + name + ' ' + description.help + '\n';
  text += "# TYPE " + name + ' ' + type + '\n';
  // to_string takes the value's own type, so unsigned counters and signed gauges both print
  // exactly.
  text += name + ' ' + std::to_string(value) + '\n';
}

// Every value in the order of the line and the file: the older counters and
// gauges, then the newer ones (kFirstSharingCounter, kFirstSharingGauge), each
// handed to `counter` or `gauge`.
template <typename Counter, typename Gauge>
void for_each_value(Counter counter, Gauge gauge) {
  const auto counters_from = [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) counter(static_cast<stat_counter>(i));
  };
  const auto gauges_from = [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) gauge(static_cast<stat_gauge>(i));
  };
  // With the present enumerations the order is counters 0 to 18 (bytes_read to log_write_errors),
  // then gauges aircraft and sbs_clients, then counters 19 to 24, then gauges beast_clients and
  // avr_clients. Moving either boundary reorders both the line and the file.
  const auto newer_counters = static_cast<std::size_t>(kFirstSharingCounter);
  const auto newer_gauges = static_cast<std::size_t>(kFirstSharingGauge);
  counters_from(0, newer_counters);
  gauges_from(0, newer_gauges);
  counters_from(newer_counters, kStatCounters);
  gauges_from(newer_gauges, kStatGauges);
}


// A label value with its backslashes, quotes and line feeds escaped.
std::string label_value(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    // A backslash or a quote gets a backslash put before it, and a line feed becomes the two
    // characters \n, so a"b becomes a\"b.
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return escaped;
}

// One metric with one sample per push host, labelled with the host.
template <typename Value>
void append_push_metric(std::string& text, const stats_snapshot& snapshot, const char* name,
                        const char* type, const char* help, Value value_of) {
  const std::string full = kPrometheusPrefix + std::string(name);
  text += "# HELP " + full + ' ' + help + '\n';
  text += "# TYPE " + full + ' ' + type + '\n';
  // HELP and TYPE appear once per metric, followed by one sample per host in snapshot order.
  for (const push_host_stats& host : snapshot.push_hosts) {
    text += full + "{host=\"" + label_value(host.name) + "\"} " + std::to_string(value_of(host)) +
            '\n';
  }
}

}  // namespace

std::string stats_line(const stats_snapshot& snapshot) {
  std::string line = kLineLead;
  // `auto value` lets a single lambda print both the unsigned counters and the signed gauges.
  const auto add = [&](const stat_description& description, auto value) {
    line += ' ' + std::string(description.name) + '=' + std::to_string(value);
  };
  for_each_value([&](stat_counter c) { add(describe(c), snapshot[c]); },
                 [&](stat_gauge g) { add(describe(g), snapshot[g]); });
  // Host names go in unescaped, after every counter and gauge.
  for (const push_host_stats& host : snapshot.push_hosts) {
    line += " push:" + host.name + '=' + push_state_name(host.state) +
            ",sent=" + std::to_string(host.bytes_sent) +
            ",heartbeats=" + std::to_string(host.heartbeats) +
            ",dropped=" + std::to_string(host.dropped);
  }
  return line;
}

std::string stats_prometheus(const stats_snapshot& snapshot) {
  std::string text;
  for_each_value(
      [&](stat_counter c) {
        append_metric(text, describe(c), kCounterSuffix, "counter", snapshot[c]);
      },
      [&](stat_gauge g) { append_metric(text, describe(g), "", "gauge", snapshot[g]); });
  // With no push hosts the four push metrics are left out entirely, rather than written with HELP
  // and TYPE but no samples.
  if (snapshot.push_hosts.empty()) return text;
  append_push_metric(text, snapshot, "push_connected", "gauge",
                     "Whether the push host is connected (1) or not (0).",
                     [](const push_host_stats& host) {
                       // A host that is waiting or connecting reads as 0.
                       return host.state == push_link_state::connected ? 1 : 0;
                     });
  append_push_metric(text, snapshot, "push_bytes_sent_total", "counter",
                     "Bytes of binary records sent to the push host.",
                     [](const push_host_stats& host) { return host.bytes_sent; });
  append_push_metric(text, snapshot, "push_heartbeats_total", "counter",
                     "Heartbeat records sent to the push host.",
                     [](const push_host_stats& host) { return host.heartbeats; });
  append_push_metric(text, snapshot, "push_dropped_total", "counter",
                     "Connections to the push host dropped because it fell behind.",
                     [](const push_host_stats& host) { return host.dropped; });
  return text;
}

namespace {

// Since the last accepted frame, or since start while there was none.
long whole_seconds_since_frame(const health_report& health) {
  // seconds_since_frame stays empty until a frame is accepted, and seconds_running is used until
  // then.
  return static_cast<long>(health.seconds_since_frame.value_or(health.seconds_running));
}

// These descriptions sit outside the counter and gauge tables so that append_metric can render the
// health values as gauges with an empty suffix, giving beastfeed_seconds_since_frame and
// beastfeed_healthy.
constexpr stat_description kSecondsSinceFrame{
    "seconds_since_frame",
    "Seconds since the last accepted frame (since start while none was accepted)."};
constexpr stat_description kHealthy{
    "healthy", "1 when frames and, with uploads configured, accepted uploads arrive; else 0."};

}  // namespace

std::string health_line_text(const health_report& health) {
  // Starts with a blank so that it can follow stats_line directly.
  return " seconds_since_frame=" + std::to_string(whole_seconds_since_frame(health)) +
         " healthy=" + (health.healthy ? "1" : "0");
}

std::string health_prometheus(const health_report& health) {
  std::string text;
  append_metric(text, kSecondsSinceFrame, "", "gauge", whole_seconds_since_frame(health));
  append_metric(text, kHealthy, "", "gauge", health.healthy ? 1 : 0);
  return text;
}

const char* push_state_name(push_link_state state) {
  switch (state) {
    case push_link_state::waiting:
      return "waiting";
    case push_link_state::connecting:
      return "connecting";
    case push_link_state::connected:
      return "connected";
  }
  // Reached only for a value outside the three enumerators, which then reads as waiting.
  return "waiting";
}
