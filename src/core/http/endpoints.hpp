#pragma once
// Every web-service base address the launcher talks to, in one record. The start-up
// code hands it to the shared state; tests point it at a loopback server. Nothing
// reads an address from the environment.
//
// Each field is a base without a trailing slash unless its comment says otherwise;
// the clients append their own paths ("/search", "/mc/game/version_manifest_v2.json").

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::http {

// The build setting ORVIKAN_MSA_CLIENT_ID (empty when the build has none).
std::string default_microsoft_client_id();
// The build setting ORVIKAN_UPDATER_ENDPOINT (https://updates.orvikan.app by default).
std::string default_updater_endpoint();

struct Endpoints {
  // Mojang: the version manifest host, the asset objects and the game's libraries.
  std::string mojang_meta = "https://piston-meta.mojang.com";
  std::string mojang_assets = "https://resources.download.minecraft.net";
  std::string minecraft_libraries = "https://libraries.minecraft.net/";  // ends in "/"

  // Catalogues.
  std::string modrinth_api = "https://api.modrinth.com/v2";
  std::string curseforge_api = "https://api.curseforge.com/v1";       // with an API key
  std::string curseforge_proxy = "https://api.curse.tools/v1/cf";     // key-less proxy
  std::string curseforge_site = "https://www.curseforge.com";        // manual download pages

  // Mod loaders.
  std::string fabric_meta = "https://meta.fabricmc.net/v2";
  std::string quilt_meta = "https://meta.quiltmc.org/v3";
  std::string forge_maven = "https://maven.minecraftforge.net";
  std::string neoforge_maven = "https://maven.neoforged.net";

  // Java runtimes.
  std::string adoptium_api = "https://api.adoptium.net/v3";

  // Microsoft accounts: identity platform (device code and token), Xbox Live, XSTS,
  // Minecraft services, and the player-head images.
  std::string microsoft_login = "https://login.microsoftonline.com/consumers/oauth2/v2.0";
  std::string xbox_user_auth = "https://user.auth.xboxlive.com";
  std::string xsts_auth = "https://xsts.auth.xboxlive.com";
  std::string minecraft_services = "https://api.minecraftservices.com";
  std::string player_heads = "https://mc-heads.net";
  // Not an address: the application (client) id this build signs in with at the
  // identity platform. A public client: there is no secret. Kept by at_origin.
  std::string microsoft_client_id = default_microsoft_client_id();

  // The launcher's own update server ("/latest.json" is appended): the build setting.
  std::string updater = default_updater_endpoint();

  // Where pack archives and pack files may come from, as origins ("https://host" or
  // "scheme://host:port"). A Modrinth pack and its files only from these hosts; a
  // CurseForge pack and its files from any https host, or from one of the extra origins.
  std::vector<std::string> modrinth_pack_origins = {"https://cdn.modrinth.com", "https://github.com",
                                                    "https://raw.githubusercontent.com", "https://gitlab.com"};
  std::vector<std::string> curseforge_pack_origins;

  // The same record with every address moved to `origin` ("http://127.0.0.1:PORT"),
  // each keeping its path, so one test server can answer for all services; the pack
  // origins become that one origin.
  Endpoints at_origin(std::string_view origin) const;

  // Every address field (not the client id) with its name, "mojang_meta" and so on.
  struct Field {
    std::string_view name;
    std::string Endpoints::*address;
  };
  static std::span<const Field> fields();
};

}  // namespace orv::core::http
