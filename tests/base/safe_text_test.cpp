// Bytes from outside as the system log prints them.

#include "base/safe_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct text_case {
  std::string_view bytes;
  std::string printed;
};

TEST(PrintableText, KeepsPrintableAsciiAndEscapesEveryOtherByte) {
  using namespace std::string_view_literals;
  // Cases run from empty input and every printable ASCII sign, backslash and quote kept as they
  // are, to line ends, escape sequences, DEL, high bytes and NUL, each written as a lowercase
  // two-digit \x escape; the sv literal keeps the NUL that a plain literal would end at.
  const std::vector<text_case> cases{
      {"", ""},
      {"*8D4840D6202CC371C32CE0576098", "*8D4840D6202CC371C32CE0576098"},
      {" !\"#$%&'()*+,-./09:<=>?@AZ[\\]^_`az{|}~", " !\"#$%&'()*+,-./09:<=>?@AZ[\\]^_`az{|}~"},
      {"*12\n2026.12.06 08:11:57 1 forged", "*12\\x0a2026.12.06 08:11:57 1 forged"},
      {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {"\r\t\x7f", "\\x0d\\x09\\x7f"},
      {"\x80\xc3\xa9\xff", "\\x80\\xc3\\xa9\\xff"},
      {"a\0b"sv, "a\\x00b"},
  };
  // The expected text goes with each failure so the failing case can be told apart.
  for (const text_case& c : cases) EXPECT_EQ(printable_text(c.bytes), c.printed) << c.printed;
}

}  // namespace
