#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orv::base64 {
namespace {

TEST(Base64, StandardAlphabetWithPadding) {
  // The vectors of RFC 4648 section 10, and bytes that differ between the two alphabets.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},   {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_standard(c.in), c.want) << c.in;
  EXPECT_EQ(encode_url("\xfb\xff\xbf"), "-_-_");
}

TEST(Base64, StrictStandardDecoding) {
  for (const auto& [text, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"}})
    EXPECT_EQ(decode_standard(text), bytes) << text;
  // Missing or misplaced padding, the URL alphabet, white space, a lone last character,
  // and bits set beyond the last byte.
  for (const char* bad : {"Zg", "Zg=", "Zg===", "Z===", "Zm9vY", "Zg==Zg==", "=Zg=", "-_-_", "Zm9v\n", " Zm9v",
                          "Zh==", "Zm9=", "===="})
    EXPECT_EQ(decode_standard(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace orv::base64
