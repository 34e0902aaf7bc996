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

}  // namespace

std::string stats_line(const stats_snapshot& snapshot) {
  std::string line = kLineLead;
  for (std::size_t i = 0; i < kStatCounters; ++i) {
    const auto counter = static_cast<stat_counter>(i);
    line += ' ' + std::string(describe(counter).name) + '=' + std::to_string(snapshot[counter]);
  }
  for (std::size_t i = 0; i < kStatGauges; ++i) {
    const auto gauge = static_cast<stat_gauge>(i);
    line += ' ' + std::string(describe(gauge).name) + '=' + std::to_string(snapshot[gauge]);
  }
  return line;
}

std::string stats_prometheus(const stats_snapshot& snapshot) {
  std::string text;
  for (std::size_t i = 0; i < kStatCounters; ++i) {
    const auto counter = static_cast<stat_counter>(i);
    append_metric(text, describe(counter), kCounterSuffix, "counter", snapshot[counter]);
  }
  for (std::size_t i = 0; i < kStatGauges; ++i) {
    const auto gauge = static_cast<stat_gauge>(i);
    append_metric(text, describe(gauge), "", "gauge", snapshot[gauge]);
  }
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
