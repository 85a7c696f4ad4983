#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orv::text {
namespace {

std::string described(std::string_view bytes) {
  const auto error = first_utf8_error(bytes);
  return error ? utf8_error_text(*error) : "valid";
}

// The bounds of each sequence length: overlong forms, surrogates, code points past
// U+10FFFF and sequences cut short are refused at the byte where they go wrong.
TEST(Utf8, ValidatesSequencesAndNamesTheFirstBadOne) {
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"", "valid"},
      {"plain ascii", "valid"},
      {"\xc2\x80 \xdf\xbf", "valid"},                   // U+0080, U+07FF
      {"\xe0\xa0\x80 \xed\x9f\xbf \xef\xbf\xbf", "valid"},  // U+0800, U+D7FF, U+FFFF
      {"\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", "valid"},   // U+10000, U+10FFFF
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a stray continuation byte
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong '/'
      {"\xe0\x80\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},  // a surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
      {"\xf5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"a\xe2\x28\xa1", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"\xf0\x9f\x98(", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xf0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(described(c.bytes), c.want) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_utf8(c.bytes), c.want == "valid") << testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(utf8_sequence_length("a\xf0\x9f\x98\x80", 1), 4u);
  EXPECT_EQ(utf8_sequence_length("a\xf0\x9f\x98", 1), 0u);
  EXPECT_EQ(utf8_sequence_length("a", 1), 0u);  // past the end
}

TEST(Trim, RemovesAsciiWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim(" \t\r\n\v\fa b\t \r\n"), "a b");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("x"), "x");
  EXPECT_EQ(trim("\xc2\xa0x\xc2\xa0"), "\xc2\xa0x\xc2\xa0");  // no-break space is not ASCII
}

}  // namespace
}  // namespace orv::text
