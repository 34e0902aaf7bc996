#pragma once
// SBS-1 (BaseStation) TCP server: hands the text of sbs_queue to every connected
// client, one pass per reader pass, never waiting.

#include <cstddef>

struct sbs_client;

// Largest piece of sbs_queue handed to the clients in one piece.
inline constexpr std::size_t kSbsPieceBytes = 8191;

// One pass of the server over the listening socket.
void sbs_service(int listen_fd);
void New_descriptor(int listen_fd);
void Close_socket(sbs_client* client);
// Writes the whole block in writes of at most 4,096 bytes. 0 on success, 1 on failure.
int write_to_descriptor(sbs_client* client, const char* bytes, std::size_t count);

// Number of connected clients.
std::size_t sbs_client_count();
// Closes every client and empties the list (start of the reader thread, tests).
void sbs_clients_reset();
