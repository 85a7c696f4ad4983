#include "core/http/endpoints.hpp"

#include <iterator>
#include <vector>

#ifndef ORVIKAN_MSA_CLIENT_ID
#define ORVIKAN_MSA_CLIENT_ID ""
#endif

#ifndef ORVIKAN_UPDATER_ENDPOINT
#define ORVIKAN_UPDATER_ENDPOINT "https://updates.orvikan.app"
#endif

namespace orv::core::http {

std::string default_microsoft_client_id() { return ORVIKAN_MSA_CLIENT_ID; }
std::string default_updater_endpoint() { return ORVIKAN_UPDATER_ENDPOINT; }

namespace {

std::string move_to(std::string_view origin, const std::string& address) {
  const auto scheme_end = address.find("://");
  const auto path = scheme_end == std::string::npos ? std::string::npos : address.find('/', scheme_end + 3);
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return std::string(origin) + (path == std::string::npos ? std::string() : address.substr(path));
}

}  // namespace

std::span<const Endpoints::Field> Endpoints::fields() {
  static constexpr Field table[] = {
      {"mojang_meta", &Endpoints::mojang_meta},
      {"mojang_assets", &Endpoints::mojang_assets},
      {"minecraft_libraries", &Endpoints::minecraft_libraries},
      {"modrinth_api", &Endpoints::modrinth_api},
      {"curseforge_api", &Endpoints::curseforge_api},
      {"curseforge_proxy", &Endpoints::curseforge_proxy},
      {"curseforge_site", &Endpoints::curseforge_site},
      {"fabric_meta", &Endpoints::fabric_meta},
      {"quilt_meta", &Endpoints::quilt_meta},
      {"forge_maven", &Endpoints::forge_maven},
      {"neoforge_maven", &Endpoints::neoforge_maven},
      {"adoptium_api", &Endpoints::adoptium_api},
      {"microsoft_login", &Endpoints::microsoft_login},
      {"xbox_user_auth", &Endpoints::xbox_user_auth},
      {"xsts_auth", &Endpoints::xsts_auth},
      {"minecraft_services", &Endpoints::minecraft_services},
      {"player_heads", &Endpoints::player_heads},
      {"updater", &Endpoints::updater},
  };
  // A new address field needs its row here (beside the client id and the two origin lists).
  static_assert(sizeof(Endpoints) ==
                (std::size(table) + 1) * sizeof(std::string) + 2 * sizeof(std::vector<std::string>));
  return table;
}

Endpoints Endpoints::at_origin(std::string_view origin) const {
  Endpoints e = *this;
  for (const auto& field : fields()) e.*field.address = move_to(origin, e.*field.address);
  e.modrinth_pack_origins = {std::string(origin)};
  e.curseforge_pack_origins = {std::string(origin)};
  return e;
}

}  // namespace orv::core::http
