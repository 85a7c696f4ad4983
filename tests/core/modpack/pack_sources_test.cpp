// Which addresses a pack archive and its files may come from, and how stored catalogue
// ids read.
#include "core/modpack/install.hpp"
#include "core/modpack/update.hpp"

#include <gtest/gtest.h>

namespace orv::core::modpack {
namespace {

TEST(PackHosts, OnlyTheAllowedOriginsOverHttps) {
  const http::Endpoints public_hosts;
  // Only this copy gets the extra loopback origin; the table's last row needs that same address
  // refused under the untouched defaults.
  http::Endpoints test_origin = public_hosts;
  test_origin.curseforge_pack_origins = {"http://127.0.0.1:8080"};
  struct Case {
    PackSource source;
    const char* url;
    bool allowed;
  };
  // Modrinth rows need https, a listed host compared as a whole and without regard to case, and no
  // foreign port: cdn.modrinth.com.evil.example fails although it begins with a listed name.
  // CurseForge rows pass even an unrelated host, as long as the scheme is https.
  const Case cases[] = {
      {PackSource::modrinth, "https://cdn.modrinth.com/data/x/versions/y/a.jar", true},
      {PackSource::modrinth, "HTTPS://CDN.Modrinth.COM/a.jar", true},
      {PackSource::modrinth, "https://github.com/o/r/releases/download/v1/a.jar", true},
      {PackSource::modrinth, "https://raw.githubusercontent.com/o/r/main/a.jar", true},
      {PackSource::modrinth, "https://gitlab.com/o/r/-/raw/main/a.jar", true},
      {PackSource::modrinth, "http://cdn.modrinth.com/a.jar", false},
      {PackSource::modrinth, "https://cdn.modrinth.com:8443/a.jar", false},
      {PackSource::modrinth, "https://cdn.modrinth.com.evil.example/a.jar", false},
      {PackSource::modrinth, "https://evil.example/cdn.modrinth.com/a.jar", false},
      {PackSource::modrinth, "https://evil.example@cdn.modrinth.com/a.jar", true},  // user info, same host
      {PackSource::modrinth, "https://edge.forgecdn.net/a.jar", false},
      {PackSource::modrinth, "file:///etc/passwd", false},
      {PackSource::modrinth, "not an address", false},
      {PackSource::modrinth, "", false},
      {PackSource::curseforge, "https://edge.forgecdn.net/files/1/2/a.jar", true},
      {PackSource::curseforge, "https://anywhere.example/a.zip", true},
      {PackSource::curseforge, "http://edge.forgecdn.net/a.jar", false},
      {PackSource::curseforge, "ftp://edge.forgecdn.net/a.jar", false},
      {PackSource::curseforge, "http://127.0.0.1:8080/a.jar", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pack_url_allowed(c.source, c.url, public_hosts), c.allowed) << c.url;

  // The extra CurseForge origins and a test origin for Modrinth, port and all.
  EXPECT_TRUE(pack_url_allowed(PackSource::curseforge, "http://127.0.0.1:8080/a.jar", test_origin));
  // Differs from the allowed origin in the port alone, 8081 against 8080, and that is enough to
  // refuse it.
  EXPECT_FALSE(pack_url_allowed(PackSource::curseforge, "http://127.0.0.1:8081/a.jar", test_origin));
  // at_origin replaces the public hosts instead of adding to them: the plain http origin now
  // passes, and cdn.modrinth.com, allowed in the table above, is refused.
  const auto moved = public_hosts.at_origin("http://127.0.0.1:9000");
  EXPECT_TRUE(pack_url_allowed(PackSource::modrinth, "http://127.0.0.1:9000/p.mrpack", moved));
  EXPECT_FALSE(pack_url_allowed(PackSource::modrinth, "https://cdn.modrinth.com/p.mrpack", moved));
}

TEST(CatalogueIds, AreUnsignedDecimal) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // A single leading plus and leading zeros are accepted; a minus, spaces, an exponent or a lone
  // sign give no value. 18446744073709551615 is 2^64 - 1, the largest number the type holds, so
  // one more must give nullopt and not wrap round to 0.
  const Case cases[] = {{"123", 123},  {"+123", 123}, {"0123", 123}, {"0", 0},
                        {"18446744073709551615", 18446744073709551615ull},
                        {"18446744073709551616", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
                        {"-5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"abc", std::nullopt},
                        {"++1", std::nullopt}, {"1e3", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_catalogue_id(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace orv::core::modpack
