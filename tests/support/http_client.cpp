/*
 * Makes one HTTP exchange with a local server through tcp_client and splits the answer into
 * status, head and body; header then looks up a field of the head in any letter case. A failed
 * connection, a failed send, or an answer without the "HTTP/1.1 " status line and the blank line
 * gives a response with status 0 and empty texts.
 */
#include "support/http_client.h"

#include <algorithm>
#include <string>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "support/loopback.h"

namespace support {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

http_response parse_response(const std::string& bytes) {
  http_response response;
  const std::size_t end = bytes.find("\r\n\r\n");
  // Both the blank line that ends the head and the "HTTP/1.1 " prefix are required; otherwise the
  // default response is returned.
  if (end == std::string::npos || bytes.compare(0, 9, "HTTP/1.1 ") != 0) return response;
  response.head = bytes.substr(0, end + 4);
  response.body = bytes.substr(end + 4);
  // atoi reads the code after the 9-character prefix and stops at the following space. For
  // example, "HTTP/1.1 204 No Content" gives 204.
  response.status = std::atoi(bytes.c_str() + 9);
  return response;
}

}  // namespace

std::string http_response::header(const std::string& name) const {
  std::istringstream lines(head);
  const std::string wanted = lower(name) + ":";
  for (std::string line; std::getline(lines, line);) {
    // Including the colon in the match keeps "Host" from matching a "Hostname:" line.
    if (lower(line).compare(0, wanted.size(), wanted) != 0) continue;
    std::string value = line.substr(wanted.size());
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return value;
  }
  return "";
}

http_response http_exchange(int port, const std::string& request,
                            std::chrono::milliseconds timeout) {
  tcp_client client(port, timeout);
  if (!client.connected() || !client.send(request)) return {};
  // Reads to the end of the stream: the request asked the server to close.
  const std::string bytes = client.read_bytes(std::string::npos, timeout);
  return parse_response(bytes);
}

http_response http_get(int port, const std::string& path, const std::string& method,
                       std::chrono::milliseconds timeout) {
  return http_exchange(port,
                       method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           "Connection: close\r\n\r\n",
                       timeout);
}

}  // namespace support
