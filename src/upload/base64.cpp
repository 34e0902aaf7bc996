#include "upload/base64.h"

// Placeholder until Base64 is written.
int base64_encode(const std::uint8_t*, std::size_t, char*, std::size_t) { return 0; }
void base64_encode_group(const std::uint8_t[3], char[4]) {}
const char* auth_text() { return ""; }
int make_auth_text(const char*, const char*) { return 0; }
void auth_text_reset() {}
