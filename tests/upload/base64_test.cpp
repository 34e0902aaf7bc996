// Base64 as the collection server decodes it, and the credentials text.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "upload/base64.h"

namespace {

// Tests base64 encoding into a caller-sized buffer, and the Basic credentials text built from a
// login and a password. The encode helper fills a buffer of the given size with '#' and returns
// "<refused>" when base64_encode reports the text does not fit. Otherwise it returns the text up
// to the terminator. Direct calls check that a refused encode leaves the buffer untouched, that a
// zero-size buffer is refused, and that a group of three bytes becomes four digits.
std::string encode(const std::string& source, std::size_t output_size = 64) {
  std::string output(output_size, '#');
  const bool fits = base64_encode(reinterpret_cast<const std::uint8_t*>(source.data()),
                                  source.size(), output.data(), output.size());
  if (!fits) return "<refused>";
  return std::string(output.c_str());
}

TEST(Base64, EncodesTheStandardVectors) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foob"), "Zm9vYg==");
  EXPECT_EQ(encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
  // The zero byte is kept by giving the length explicitly; the expected text uses both '+' and '/'
  // and ends in padding.
  EXPECT_EQ(encode(std::string("\xFB\xFF\xBF\x00", 4)), "+/+/AA==");
}

TEST(Base64, GroupIsOneBigEndianNumberInFourDigits) {
  // The three bytes form 0x14FB9C, whose 6-bit digits are 5, 15, 46 and 28, that is "F", "P", "u"
  // and "c".
  const std::uint8_t group[3] = {0x14, 0xFB, 0x9C};
  // The fifth char holds the terminator, so a group that writes exactly four characters leaves a
  // readable string.
  char output[5] = "....";
  base64_encode_group(group, output);
  EXPECT_STREQ(output, "FPuc");
}

TEST(Base64, RefusesOutputThatDoesNotFitAndWritesNothing) {
  // "foob" needs 8 characters and the terminator.
  EXPECT_EQ(encode("foob", 9), "Zm9vYg==");
  // Eight bytes hold the eight characters of "foob" but not the terminator.
  char output[8];
  std::memset(output, '#', sizeof output);
  EXPECT_FALSE(base64_encode(reinterpret_cast<const std::uint8_t*>("foob"), 4, output, 8));
  // The refused call wrote nothing at all, not even part of the text.
  EXPECT_EQ(std::string(output, sizeof output), std::string(8, '#'));
  // Even an empty text needs room for its terminator.
  EXPECT_EQ(encode("", 1), "");
  EXPECT_FALSE(base64_encode(reinterpret_cast<const std::uint8_t*>(""), 0, output, 0));
}

TEST(AuthText, IsTheBase64OfLoginColonPassword) {
  // The text is the base64 of "user:secret".
  EXPECT_EQ(make_auth_text("user", "secret"), std::optional<std::string>("dXNlcjpzZWNyZXQ="));
  // Either a null login or a null password gives no text.
  EXPECT_FALSE(make_auth_text(nullptr, "secret"));
  EXPECT_FALSE(make_auth_text("user", nullptr));
}

TEST(AuthText, HoldsAtMost254Characters) {
  // 189 source bytes give 252 characters; 190 would need 256.
  const std::optional<std::string> longest =
      make_auth_text(std::string(94, 'a').c_str(), std::string(94, 'b').c_str());
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->size(), 252u);
  EXPECT_FALSE(make_auth_text(std::string(95, 'a').c_str(), std::string(94, 'b').c_str()));
}

}  // namespace
