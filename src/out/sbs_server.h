#pragma once
// SBS-1 (BaseStation) TCP server: hands the text of sbs_queue to every connected
// client, one pass per reader pass, never waiting.

#include <cstddef>
#include <memory>

// One connected client. The list runs from the newest client to the oldest.
struct sbs_client {
  std::unique_ptr<sbs_client> next;
  int descriptor = -1;     // connected socket, non-blocking
  char address_text[16] = {};  // peer's IPv4 address, dotted decimal
  short polled_events = 0;     // what this pass's poll reported for the socket
};

// Most connections accepted in one pass: a burst of clients is taken in a few
// passes, while a flood of them cannot hold up the decoding for long.
inline constexpr std::size_t kSbsAcceptsPerPass = 128;

// One pass of the server over the listening socket.
void sbs_service(int listen_fd);
// Accepts the connections waiting on the listening socket (up to the bound per
// pass), without waiting for one.
void sbs_accept_waiting(int listen_fd);
// Accepts one pending connection and adds it to the list. False when none was
// added (the reason is printed).
bool New_descriptor(int listen_fd);
void Close_socket(sbs_client* client);
// Writes the whole block in writes of at most 64 KiB. False when a write fails
// (the client has gone or its socket is full).
bool write_to_descriptor(sbs_client* client, const char* bytes, std::size_t count);

// Newest client first, or null.
sbs_client* sbs_clients();
// Number of connected clients.
std::size_t sbs_client_count();
// Closes every client and empties the list (start of the reader thread, tests).
void sbs_clients_reset();
