#include "tracking/aircraft_news.h"

#include <cstring>

namespace {

// White space as the "C" locale has it (the program never changes its locale),
// without a library call for every callsign.
bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void store_callsign(aircraft_state& state, const char* text) {
  std::size_t end = std::strlen(text);
  while (end > 0 && is_white_space(text[end - 1])) --end;
  if (end > state.callsign.size() - 1) end = state.callsign.size() - 1;
  std::memcpy(state.callsign.data(), text, end);
  state.callsign[end] = '\0';
}

std::optional<addressed_news> news_of(const decoded_frame& decoded) {
  std::optional<addressed_news> found;
  with_news_of(decoded, [&found](std::uint32_t address, const aircraft_news& news) {
    found = addressed_news{address, news};
  });
  return found;
}
