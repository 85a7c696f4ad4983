#include "core/http/endpoints.hpp"

#ifndef ORVIKAN_MSA_CLIENT_ID
#define ORVIKAN_MSA_CLIENT_ID ""
#endif

namespace orv::core::http {

std::string default_microsoft_client_id() { return ORVIKAN_MSA_CLIENT_ID; }

namespace {

std::string move_to(std::string_view origin, const std::string& address) {
  const auto scheme_end = address.find("://");
  const auto path = scheme_end == std::string::npos ? std::string::npos : address.find('/', scheme_end + 3);
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return std::string(origin) + (path == std::string::npos ? std::string() : address.substr(path));
}

}  // namespace

Endpoints Endpoints::at_origin(std::string_view origin) const {
  Endpoints e = *this;
  for (std::string* field :
       {&e.mojang_meta, &e.mojang_assets, &e.minecraft_libraries, &e.modrinth_api, &e.curseforge_api,
        &e.curseforge_proxy, &e.curseforge_site, &e.fabric_meta, &e.quilt_meta, &e.forge_maven, &e.neoforge_maven,
        &e.adoptium_api, &e.microsoft_login, &e.xbox_user_auth, &e.xsts_auth, &e.minecraft_services,
        &e.player_heads, &e.updater})
    *field = move_to(origin, *field);
  return e;
}

}  // namespace orv::core::http
