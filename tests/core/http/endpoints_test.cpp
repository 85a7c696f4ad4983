#include "core/http/endpoints.hpp"

#include <gtest/gtest.h>

namespace orv::core::http {
namespace {

TEST(Endpoints, DefaultsArePublicHttpsHosts) {
  const Endpoints e;
  for (const std::string* a : {&e.mojang_meta, &e.mojang_assets, &e.minecraft_libraries, &e.modrinth_api,
                               &e.curseforge_api, &e.curseforge_proxy, &e.fabric_meta, &e.quilt_meta, &e.forge_maven,
                               &e.neoforge_maven, &e.adoptium_api, &e.microsoft_login, &e.xbox_user_auth,
                               &e.xsts_auth, &e.minecraft_services, &e.player_heads, &e.updater})
    EXPECT_EQ(a->rfind("https://", 0), 0u) << *a;
  EXPECT_TRUE(e.modrinth_api.ends_with("/v2"));
  EXPECT_TRUE(e.fabric_meta.ends_with("/v2"));
  EXPECT_TRUE(e.quilt_meta.ends_with("/v3"));
  EXPECT_TRUE(e.curseforge_proxy.ends_with("/v1/cf"));
  EXPECT_TRUE(e.minecraft_libraries.ends_with("/"));
}

TEST(Endpoints, AtOriginKeepsEachPath) {
  const Endpoints e = Endpoints{}.at_origin("http://127.0.0.1:4321/");
  EXPECT_EQ(e.modrinth_api, "http://127.0.0.1:4321/v2");
  EXPECT_EQ(e.curseforge_proxy, "http://127.0.0.1:4321/v1/cf");
  EXPECT_EQ(e.minecraft_libraries, "http://127.0.0.1:4321/");
  EXPECT_EQ(e.forge_maven, "http://127.0.0.1:4321");
  EXPECT_EQ(e.microsoft_login, "http://127.0.0.1:4321/consumers/oauth2/v2.0");
}

}  // namespace
}  // namespace orv::core::http
