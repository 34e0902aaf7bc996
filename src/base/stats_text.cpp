#include "base/stats_text.h"

#include <cstddef>

namespace {

constexpr char kLineLead[] = "Statistics:";
constexpr char kCounterSuffix[] = "_total";

template <typename Value>
void append_metric(std::string& text, const stat_description& description, const char* suffix,
                   const char* type, Value value) {
  const std::string name = kPrometheusPrefix + std::string(description.name) + suffix;
  text += "# HELP " + name + ' ' + description.help + '\n';
  text += "# TYPE " + name + ' ' + type + '\n';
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
  const auto newer_counters = static_cast<std::size_t>(kFirstSharingCounter);
  const auto newer_gauges = static_cast<std::size_t>(kFirstSharingGauge);
  counters_from(0, newer_counters);
  gauges_from(0, newer_gauges);
  counters_from(newer_counters, kStatCounters);
  gauges_from(newer_gauges, kStatGauges);
}

}  // namespace

std::string stats_line(const stats_snapshot& snapshot) {
  std::string line = kLineLead;
  const auto add = [&](const stat_description& description, auto value) {
    line += ' ' + std::string(description.name) + '=' + std::to_string(value);
  };
  for_each_value([&](stat_counter c) { add(describe(c), snapshot[c]); },
                 [&](stat_gauge g) { add(describe(g), snapshot[g]); });
  return line;
}

std::string stats_prometheus(const stats_snapshot& snapshot) {
  std::string text;
  for_each_value(
      [&](stat_counter c) {
        append_metric(text, describe(c), kCounterSuffix, "counter", snapshot[c]);
      },
      [&](stat_gauge g) { append_metric(text, describe(g), "", "gauge", snapshot[g]); });
  return text;
}

namespace {

// Since the last accepted frame, or since start while there was none.
long whole_seconds_since_frame(const health_report& health) {
  return static_cast<long>(health.seconds_since_frame.value_or(health.seconds_running));
}

constexpr stat_description kSecondsSinceFrame{
    "seconds_since_frame",
    "Seconds since the last accepted frame (since start while none was accepted)."};
constexpr stat_description kHealthy{
    "healthy", "1 when frames and, with uploads configured, accepted uploads arrive; else 0."};

}  // namespace

std::string health_line_text(const health_report& health) {
  return " seconds_since_frame=" + std::to_string(whole_seconds_since_frame(health)) +
         " healthy=" + (health.healthy ? "1" : "0");
}

std::string health_prometheus(const health_report& health) {
  std::string text;
  append_metric(text, kSecondsSinceFrame, "", "gauge", whole_seconds_since_frame(health));
  append_metric(text, kHealthy, "", "gauge", health.healthy ? 1 : 0);
  return text;
}
