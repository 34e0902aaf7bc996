#include "out/sbs_server.h"

// Placeholder until the SBS-1 server is written.
void sbs_service(int) {}
void New_descriptor(int) {}
void Close_socket(sbs_client*) {}
int write_to_descriptor(sbs_client*, const char*, std::size_t) { return 1; }
std::size_t sbs_client_count() { return 0; }
void sbs_clients_reset() {}
