/*
 * Writes a health_report as one JSON object holding the verdict, its problems, and receiver,
 * uploads and outputs sections, in that fixed order. Values the report lacks are left out rather
 * than written as null: the seconds helper skips an empty optional, the feed object appears only
 * when feed information exists, and an empty reason or upload failure is omitted. Outputs list
 * only enabled services, and push hosts only when there are any.
 */
#include "web/health_json.h"

#include <optional>

#include "base/stats_text.h"
#include "web/json_writer.h"

namespace {

constexpr int kSecondDecimals = 1;

// An absent value writes nothing, not even the key.
void seconds(json_writer& json, const char* name, const std::optional<double>& value) {
  if (!value) return;
  json.key(name);
  json.number(*value, kSecondDecimals);
}

// "NAME":{"clients":N}
void clients_of(json_writer& json, const char* name, std::int64_t clients) {
  json.key(name);
  json.begin_object();
  json.key("clients");
  json.integer(clients);
  json.end_object();
}

// "push":[{"host":"HOST:PORT","state":"connected","sent":N,"dropped":N},...]
void push_hosts_of(json_writer& json, const std::vector<push_host_stats>& hosts) {
  json.key("push");
  json.begin_array();
  for (const push_host_stats& host : hosts) {
    json.begin_object();
    json.key("host");
    json.string(host.name);
    json.key("state");
    json.string(push_state_name(host.state));
    json.key("sent");
    json.unsigned_integer(host.bytes_sent);
    json.key("dropped");
    json.unsigned_integer(host.dropped);
    json.end_object();
  }
  json.end_array();
}

}  // namespace

std::string render_health_json(const health_report& health) {
  std::string text;
  json_writer json(text);
  json.begin_object();
  json.key("healthy");
  json.boolean(health.healthy);
  json.key("problems");
  json.begin_array();
  for (const std::string& problem : health.problems) json.string(problem);
  json.end_array();

  json.key("receiver");
  json.begin_object();
  json.key("bytes_last_minute");
  json.unsigned_integer(health.bytes_last_minute);
  json.key("frames_last_minute");
  json.unsigned_integer(health.frames_last_minute);
  seconds(json, "seconds_since_frame", health.seconds_since_frame);
  seconds(json, "seconds_running", health.seconds_running);
  if (health.feed) {
    json.key("feed");
    json.begin_object();
    json.key("address");
    json.string(health.feed->address);
    json.key("connected");
    json.boolean(health.feed->connected);
    if (!health.feed->reason.empty()) {
      json.key("reason");
      json.string(health.feed->reason);
    }
    json.end_object();
  }
  json.end_object();

  json.key("uploads");
  json.begin_object();
  json.key("configured");
  json.boolean(health.uploads_configured);
  // A station without credentials shows only "configured":false, with no counters or times.
  if (health.uploads_configured) {
    json.key("accepted");
    json.unsigned_integer(health.uploads_accepted);
    json.key("failed");
    json.unsigned_integer(health.uploads_failed);
    seconds(json, "seconds_since_accepted", health.seconds_since_upload_accepted);
    seconds(json, "seconds_since_failed", health.seconds_since_upload_failed);
    if (!health.upload_failure.empty()) {
      json.key("last_failure");
      json.string(health.upload_failure);
    }
  }
  json.end_object();

  json.key("outputs");
  json.begin_object();
  // An enabled output is written even with no clients, so "clients":0 marks an enabled but idle
  // output, while a disabled one is missing altogether.
  if (health.sbs_enabled) clients_of(json, "sbs", health.sbs_clients);
  if (health.beast_enabled) clients_of(json, "beast", health.beast_clients);
  if (health.avr_enabled) clients_of(json, "avr", health.avr_clients);
  if (!health.push_hosts.empty()) push_hosts_of(json, health.push_hosts);
  json.end_object();
  // Closes the outputs object and then the root object.
  json.end_object();
  return text;
}
