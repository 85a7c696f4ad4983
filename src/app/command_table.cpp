#include "app/command_table.hpp"

#include "app/commands/auth.hpp"
#include "app/commands/browse.hpp"
#include "app/commands/curseforge.hpp"
#include "app/commands/download.hpp"
#include "app/commands/instance.hpp"
#include "app/commands/java.hpp"
#include "app/commands/launch.hpp"
#include "app/commands/loader.hpp"
#include "app/commands/modpack.hpp"
#include "app/commands/server_pack.hpp"
#include "app/commands/settings.hpp"
#include "app/commands/version.hpp"

#include <vector>

namespace orv::app {

namespace {

namespace c = commands;

std::vector<CommandEntry> build_table() {
  return {
      bind<&c::start_auth>("start_auth"),
      bind<&c::poll_auth>("poll_auth", "deviceCode"),
      bind<&c::list_profiles>("list_profiles"),
      bind<&c::set_active_profile>("set_active_profile", "profileId"),
      bind<&c::logout>("logout", "profileId"),
      bind<&c::refresh_auth>("refresh_auth", "profileId"),
      bind<&c::fetch_skin_head>("fetch_skin_head", "uuid"),
      bind<&c::download_files>("download_files", "tasks", "channel"),
      bind<&c::get_version_manifest>("get_version_manifest"),
      bind<&c::install_minecraft_version>("install_minecraft_version", "versionId", "instanceDir", "channel"),
      bind<&c::detect_java_installs>("detect_java_installs"),
      bind<&c::download_java_version>("download_java_version", "major", "channel"),
      bind<&c::search_curseforge>("search_curseforge", "params"),
      bind<&c::get_curseforge_mod>("get_curseforge_mod", "modId"),
      bind<&c::get_curseforge_files>("get_curseforge_files", "modId", "gameVersion", "loader"),
      bind<&c::install_curseforge_file>("install_curseforge_file", "instanceId", "modId", "fileId",
                                        "filename", "downloadUrl", "sha1", "channel"),
      bind<&c::import_curseforge_download>("import_curseforge_download", "instanceId", "modId", "fileId",
                                           "filename"),
      bind<&c::curseforge_download_url>("curseforge_download_url", "slug", "classId", "fileId"),
      bind<&c::install_curseforge_modpack>("install_curseforge_modpack", "name", "downloadUrl", "iconUrl",
                                           "projectId", "fileId", "channel"),
      bind<&c::get_curseforge_file>("get_curseforge_file", "modId", "fileId"),
      bind<&c::download_curseforge_server_pack>("download_curseforge_server_pack", "modId",
                                                "serverPackFileId", "destPath", "channel"),
      bind<&c::strip_client_mods_from_server_pack>("strip_client_mods_from_server_pack", "zipPath",
                                                   "channel"),
      bind<&c::search_modrinth>("search_modrinth", "params"),
      bind<&c::get_modrinth_project>("get_modrinth_project", "id"),
      bind<&c::get_modrinth_versions>("get_modrinth_versions", "projectId", "loaders", "gameVersions"),
      bind<&c::install_mod>("install_mod", "instanceId", "projectId", "versionId", "filename", "downloadUrl",
                            "sha1", "sha512", "channel"),
      bind<&c::get_installed_mods>("get_installed_mods", "instanceId"),
      bind<&c::uninstall_mod>("uninstall_mod", "modId"),
      bind<&c::check_mod_updates>("check_mod_updates", "instanceId"),
      bind<&c::update_mod>("update_mod", "instanceId", "update"),
      bind<&c::get_fabric_loaders>("get_fabric_loaders", "gameVersion"),
      bind<&c::get_quilt_loaders>("get_quilt_loaders", "gameVersion"),
      bind<&c::get_neoforge_loaders>("get_neoforge_loaders", "gameVersion"),
      bind<&c::get_forge_loaders>("get_forge_loaders", "gameVersion"),
      bind<&c::install_modpack>("install_modpack", "name", "downloadUrl", "iconUrl", "projectId", "versionId",
                                "channel"),
      bind<&c::check_modpack_update>("check_modpack_update", "instanceId"),
      bind<&c::apply_modpack_update>("apply_modpack_update", "instanceId", "update", "channel"),
      bind<&c::open_instance_folder>("open_instance_folder", "id"),
      bind<&c::list_instances>("list_instances"),
      bind<&c::get_instance>("get_instance", "id"),
      bind<&c::create_instance>("create_instance", "req"),
      bind<&c::update_instance>("update_instance", "req"),
      bind<&c::delete_instance>("delete_instance", "id"),
      bind<&c::update_instance_icon>("update_instance_icon", "id", "srcPath"),
      bind<&c::list_screenshots>("list_screenshots", "id"),
      bind<&c::duplicate_instance>("duplicate_instance", "id"),
      bind<&c::export_instance>("export_instance", "id", "destPath", "channel"),
      bind<&c::import_instance>("import_instance", "srcPath", "channel"),
      bind<&c::list_instance_mods>("list_instance_mods", "id"),
      bind<&c::delete_mod_file>("delete_mod_file", "instanceId", "filename"),
      bind<&c::get_data_dir>("get_data_dir"),
      bind<&c::open_data_dir>("open_data_dir"),
      bind<&c::launch_instance>("launch_instance", "request", "channel"),
      bind<&c::launch_instance_by_id>("launch_instance_by_id", "instanceId", "installChannel", "logChannel"),
      bind<&c::kill_instance>("kill_instance", "instanceDir"),
      bind<&c::kill_instance_by_id>("kill_instance_by_id", "instanceId"),
      bind<&c::get_running_instances>("get_running_instances"),
  };
}

}  // namespace

std::span<const CommandEntry> command_table() {
  static const std::vector<CommandEntry> table = build_table();
  return table;
}

const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace orv::app
