#pragma once
// One HTTP/1.1 exchange with a server on 127.0.0.1, as a browser would make it,
// with every wait bounded.

#include <chrono>
#include <string>

namespace support {

struct http_response {
  int status = 0;  // 0 when no status line came back
  std::string head;
  std::string body;

  // The value of a header (name in any letter case), or an empty text.
  std::string header(const std::string& name) const;
};

// Sends `request` as it is and reads the answer until the server closes.
http_response http_exchange(int port, const std::string& request,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// A plain request for `path` with "Connection: close".
http_response http_get(int port, const std::string& path, const std::string& method = "GET",
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace support
