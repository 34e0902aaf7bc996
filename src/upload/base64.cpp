/*
 * Encodes bytes as standard Base64 in groups of three bytes to four characters, padding the last
 * group with "=". make_auth_text joins login and password with ":" and encodes the result into a
 * fixed buffer.
 */
#include "upload/base64.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupBytes = 3;
constexpr std::size_t kGroupChars = 4;

}  // namespace

void base64_encode_group(const std::uint8_t group[3], char output[4]) {
  // The three bytes form one 24-bit value, and each 6-bit slice from the top picks one character.
  const std::uint32_t bits = (std::uint32_t{group[0]} << 16) | (std::uint32_t{group[1]} << 8) |
                             std::uint32_t{group[2]};
  output[0] = kAlphabet[(bits >> 18) & 0x3F];
  output[1] = kAlphabet[(bits >> 12) & 0x3F];
  output[2] = kAlphabet[(bits >> 6) & 0x3F];
  output[3] = kAlphabet[bits & 0x3F];
}

bool base64_encode(const std::uint8_t* source, std::size_t length, char* output,
                   std::size_t output_size) {
  // Groups are rounded up. For example, 5 bytes make 2 groups, 8 characters and a NUL, so
  // output_size must be at least 9.
  const std::size_t groups = (length + kGroupBytes - 1) / kGroupBytes;
  // The encoded text and its terminating NUL must fit.
  if (output_size == 0 || output_size - 1 < groups * kGroupChars) return false;

  char* out = output;
  std::size_t left = length;
  for (; left >= kGroupBytes; left -= kGroupBytes, source += kGroupBytes, out += kGroupChars) {
    base64_encode_group(source, out);
  }
  if (left > 0) {
    // The last one or two bytes are padded with zeros; the characters that only
    // carry padding become "=".
    std::uint8_t last[kGroupBytes] = {};
    // With 2 bytes left, three characters carry data. With 1 byte left, two do.
    std::memcpy(last, source, left);
    base64_encode_group(last, out);
    out[3] = '=';
    if (left == 1) out[2] = '=';
    out += kGroupChars;
  }
  *out = '\0';
  return true;
}

std::optional<std::string> make_auth_text(const char* login, const char* password) {
  if (login == nullptr || password == nullptr) return std::nullopt;
  try {
    // Allocation failure while building either string is caught below and gives no text.
    const std::string credentials = std::string(login) + ":" + password;
    char text[kAuthTextSize];
    // The limit of 255 leaves room for 254 characters. Since the length is a multiple of 4, that
    // means at most 252 characters, from at most 189 credential bytes.
    if (!base64_encode(reinterpret_cast<const std::uint8_t*>(credentials.data()),
                       credentials.size(), text, kAuthTextLimit)) {
      return std::nullopt;
    }
    return std::string(text);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}
