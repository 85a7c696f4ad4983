#include "base/base64.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orv::base64
