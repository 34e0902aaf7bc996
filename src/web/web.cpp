#include "web/web.h"

#include <exception>
#include <memory>
#include <string>

#include "base/config.h"
#include "base/log.h"
#include "web/http_server.h"
#include "web/leaflet_files.h"
#include "web/web_routes.h"

namespace {

struct web_state {
  served_files leaflet;
  http_server server;
};

std::unique_ptr<web_state> state;

void start_server() {
  const config_values& settings = config();
  state = std::make_unique<web_state>();
  state->leaflet = load_leaflet_files(kLeafletDirectory);
  const char* bind = settings.http_bind != nullptr ? settings.http_bind : "0.0.0.0";
  const served_files& leaflet = state->leaflet;
  std::string reason;
  const auto router = [&leaflet](std::string_view path) { return route_request(path, leaflet); };
  if (!state->server.start(bind, static_cast<std::uint16_t>(settings.http_port), router,
                           reason)) {
    log_printf(LOG_ERROR, "Unable to start HTTP server on %s:%d: %s", bind, settings.http_port,
               reason.c_str());
    state.reset();
    return;
  }
  log_printf(LOG_INFO, "HTTP server on %s:%d", bind, settings.http_port);
}

}  // namespace

void web_start() {
  if (config().http_port == 0) return;
  web_stop();
  try {
    start_server();
  } catch (const std::exception& failure) {
    log_printf(LOG_ERROR, "Unable to start HTTP server on %s:%d: %s", config().http_bind,
               config().http_port, failure.what());
    state.reset();
  }
}

void web_stop() {
  if (!state) return;
  state->server.stop();
  state.reset();
}
