#pragma once
// Text percent-encoded as the page's encodeURIComponent does it (the form convertFileSrc
// puts a local file's path in).

#include <cstdio>
#include <string>
#include <string_view>

namespace orv::test {

inline std::string encode_uri_component(std::string_view text) {
  static constexpr std::string_view kept = "-_.!~*'()";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || kept.find(c) != kept.npos) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace orv::test
