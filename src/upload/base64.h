#pragma once
// Standard Base64 (RFC 4648 alphabet) and the upload credentials text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// False (nothing written) when the text and its NUL do not fit in output_size.
bool base64_encode(const std::uint8_t* source, std::size_t length, char* output,
                   std::size_t output_size);
// Writes the four characters of one three-byte group.
void base64_encode_group(const std::uint8_t group[3], char output[4]);

// Room for the credentials text, terminator included; the encoder is given one
// byte less, so the text is at most 254 characters long.
inline constexpr std::size_t kAuthTextSize = 256;
inline constexpr std::size_t kAuthTextLimit = 255;

// Base64 of "login:password", the credentials text of the uploads. None when
// either is missing or the text does not fit within kAuthTextLimit.
std::optional<std::string> make_auth_text(const char* login, const char* password);
