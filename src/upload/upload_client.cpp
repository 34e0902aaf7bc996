#include "upload/upload_client.h"

// Placeholder until the upload client is written.
int post_snapshot(const char*, const std::uint8_t*, std::size_t) { return -102; }
