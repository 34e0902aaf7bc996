#include "tracking/aircraft_news.h"

#include <cstring>

namespace {

// White space as the "C" locale has it (the program never changes its locale),
// without a library call for every callsign.
bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies text without its trailing white space.
void store_callsign(aircraft_state& state, const char* text) {
  std::size_t end = std::strlen(text);
  while (end > 0 && is_white_space(text[end - 1])) --end;
  if (end > state.callsign.size() - 1) end = state.callsign.size() - 1;
  std::memcpy(state.callsign.data(), text, end);
  state.callsign[end] = '\0';
}

void store_coordinates(aircraft_state& state, const aircraft_news& news, frame_clock& clock) {
  const bool lat_known = news.lat && *news.lat != 0.0f;
  const bool lon_known = news.lon && *news.lon != 0.0f;
  if (!lat_known && !lon_known) return;
  geo_point where = state.position ? state.position->where : geo_point{};
  if (lat_known) where.lat = *news.lat;
  if (lon_known) where.lon = *news.lon;
  state.position = timed_position{where, clock.now()};
}

template <typename value>
void store_positive(std::optional<value>& field, const std::optional<value>& news) {
  if (news && *news > value{0}) field = *news;
}

}  // namespace

void store_news(aircraft_state& state, const aircraft_news& news, frame_clock& clock) {
  state.updated = true;
  if (news.callsign && *news.callsign != nullptr) store_callsign(state, *news.callsign);
  store_coordinates(state, news, clock);
  store_positive(state.squawk, news.squawk);
  store_positive(state.altitude, news.altitude);
  store_positive(state.track, news.track);
  store_positive(state.speed, news.speed);
}

std::optional<addressed_news> news_of(const decoded_frame& decoded) {
  std::optional<addressed_news> found;
  with_news_of(decoded, [&found](std::uint32_t address, const aircraft_news& news) {
    found = addressed_news{address, news};
  });
  return found;
}
