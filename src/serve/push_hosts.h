#pragma once
// The hosts that beast_connect names: "HOST:PORT" items separated by commas, an
// IPv6 address in brackets ("[::1]:30004").

#include <optional>
#include <string>
#include <vector>

#include "intake/feed_address.h"

struct push_host {
  feed_address address;
  std::string name;  // "HOST:PORT", an IPv6 address in brackets, as messages name it
};

// The hosts of a beast_connect value, blanks around each item ignored; an empty
// value names none. None when an item is empty or no HOST:PORT (port 1 to 65535),
// or when there are more than kMostPushHosts.
std::optional<std::vector<push_host>> parse_push_hosts(const std::string& text);

// Logs (and shows on the console) why a beast_connect value was refused, before
// the process ends with status 1.
void log_invalid_push_hosts(const std::string& text);
