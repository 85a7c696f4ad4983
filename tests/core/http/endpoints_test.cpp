/*
 * Checks the default service addresses and their rewriting onto one origin. Endpoints::fields()
 * supplies a name and a member pointer per entry, so the loops cover the listed addresses without
 * naming them.
 */
#include "core/http/endpoints.hpp"

#include <gtest/gtest.h>

namespace orv::core::http {
namespace {

TEST(Endpoints, DefaultsArePublicHttpsHosts) {
  const Endpoints e;
  // Searching backwards from position 0 can only match at index 0, so this is a prefix test.
  for (const auto& field : Endpoints::fields()) EXPECT_EQ((e.*field.address).rfind("https://", 0), 0u) << field.name;
  EXPECT_TRUE(e.modrinth_api.ends_with("/v2"));
  EXPECT_TRUE(e.fabric_meta.ends_with("/v2"));
  EXPECT_TRUE(e.quilt_meta.ends_with("/v3"));
  EXPECT_TRUE(e.curseforge_proxy.ends_with("/v1/cf"));
  EXPECT_TRUE(e.minecraft_libraries.ends_with("/"));
}

TEST(Endpoints, AtOriginKeepsEachPath) {
  // The origin's trailing slash must not double: "/v2" gives ":4321/v2", while an address without
  // a path becomes the bare origin.
  const Endpoints e = Endpoints{}.at_origin("http://127.0.0.1:4321/");
  EXPECT_EQ(e.modrinth_api, "http://127.0.0.1:4321/v2");
  EXPECT_EQ(e.curseforge_proxy, "http://127.0.0.1:4321/v1/cf");
  EXPECT_EQ(e.minecraft_libraries, "http://127.0.0.1:4321/");
  EXPECT_EQ(e.forge_maven, "http://127.0.0.1:4321");
  EXPECT_EQ(e.microsoft_login, "http://127.0.0.1:4321/consumers/oauth2/v2.0");
  for (const auto& field : Endpoints::fields())
    EXPECT_EQ((e.*field.address).rfind("http://127.0.0.1:4321", 0), 0u) << field.name;
}

}  // namespace
}  // namespace orv::core::http
