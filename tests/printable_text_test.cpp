// Typed text made safe to echo on a terminal.
#include "numerics/printable_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableText, EscapesControlsBadBytesAndBackslashesAndKeepsUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"csbrgb", "csbrgb"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\x7f", "tab\\x09here\\x7f"},
      {"back\\slash", "back\\\\slash"},
      // š í € 🙂 pass unchanged.
      {"\xc5\xa1\xc3\xad\xe2\x82\xac\xf0\x9f\x99\x82", "\xc5\xa1\xc3\xad\xe2\x82\xac\xf0\x9f\x99\x82"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},         // C1 control sequence introducer
      {"\xc0\xaf", "\\xc0\\xaf"},                // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},       // a surrogate
      {"\xe2\x82", "\\xe2\\x82"},                // cut short at the end
      {"\xe2x", "\\xe2x"},                       // cut short by ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.in), c.out) << c.out;
}

}  // namespace
