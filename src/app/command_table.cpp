/*
 * Builds the list of commands the front-end can call and finds a row in it by name. Each row ties
 * a public name and its argument keys to a function in the commands namespace; the binding
 * template derives from that function's signature how arguments are read, whether the body runs as
 * a task and how the command is described. The table is built on first use, then shared unchanged,
 * so a lookup result and the descriptions made from it can point into it instead of copying.
 * Running a row is left to the caller, which supplies the call scope and the injected values.
 */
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

// Keys match the body's parameters by position, not by name, with injected parameters left out.
// The compiler checks only their number: a missing key stops the build, but swapping "modId" and
// "fileId" in a row would still compile, and each parameter would then be read from the other's
// key. The order also decides which error is reported, since reading stops at the first failure:
// if `download_files` gets neither of two required arguments, the error names `tasks`, not
// `channel`. The first string is the name that lookups compare, and nothing ties it to the
// function's own name, so both must be changed together.
std::vector<CommandEntry> build_table() {
  // The order of the rows is the order in which descriptions are produced and types first enter
  // the type map, so moving a row also reorders the metadata. A row without a doc call keeps an
  // empty doc text. A doc text is stored as a view and passed on as written, leading spaces and
  // line breaks included, so it has to outlive the table, as string literals do. Keys are views
  // too, but their snake_case forms are strings owned by the row: "installChannel" becomes
  // `install_channel`, the name the bindings show.
  return {
      bind<&c::start_auth>("start_auth")
          .doc(" Step 1: Starts the Microsoft device code flow.\n"
               " Returns the info the user needs to sign in (user_code + url)."),
      bind<&c::poll_auth>("poll_auth", "deviceCode")
          .doc(" Step 2: Called repeatedly by the frontend every `interval` seconds.\n"
               " Returns Pending, Complete(profile), or Error."),
      bind<&c::list_profiles>("list_profiles")
          .doc(" Returns all saved profiles."),
      bind<&c::set_active_profile>("set_active_profile", "profileId")
          .doc(" Sets a profile as the active one."),
      bind<&c::logout>("logout", "profileId")
          .doc(" Removes a profile and all its stored tokens."),
      bind<&c::refresh_auth>("refresh_auth", "profileId")
          .doc(" Re-authenticates using the stored MSA refresh token."),
      bind<&c::fetch_skin_head>("fetch_skin_head", "uuid")
          .doc(" Fetches a Minecraft player's face texture from the head image service through the backend's\n"
               " own HTTP client and returns it as a base64-encoded PNG data URL.\n"
               " This bypasses any WebView2 restrictions on loading external image URLs."),
      bind<&c::download_files>("download_files", "tasks", "channel")
          .doc(" Download a batch of files with progress streaming via Vamon Channel.\n"
               " Used internally by version management and mod installation."),
      bind<&c::get_version_manifest>("get_version_manifest")
          .doc(" Returns the full version manifest (latest release/snapshot + all version entries)."),
      bind<&c::install_minecraft_version>("install_minecraft_version", "versionId", "instanceDir", "channel")
          .doc(" Download client JAR, libraries, assets, and extract natives for a given version.\n"
               " Progress is streamed via Vamon Channel."),
      bind<&c::detect_java_installs>("detect_java_installs")
          .doc(" Detect all Java installations on the system (including Orvikan-managed ones)."),
      bind<&c::download_java_version>("download_java_version", "major", "channel")
          .doc(" Download a specific Java major version via Adoptium Temurin.\n"
               " Returns the path to the `java` binary."),
      bind<&c::search_curseforge>("search_curseforge", "params"),
      bind<&c::get_curseforge_mod>("get_curseforge_mod", "modId"),
      bind<&c::get_curseforge_files>("get_curseforge_files", "modId", "gameVersion", "loader"),
      bind<&c::install_curseforge_file>("install_curseforge_file", "instanceId", "modId", "fileId", "filename", "downloadUrl", "sha1", "channel"),
      bind<&c::import_curseforge_download>("import_curseforge_download", "instanceId", "modId", "fileId", "filename")
          .doc(" Scans the user's Downloads folder for `filename`.\n"
               " If found, copies it to the instance's mods/ directory and records it in the DB.\n"
               " Returns `true` when the file was found and imported, `false` when not yet present."),
      bind<&c::curseforge_download_url>("curseforge_download_url", "slug", "classId", "fileId")
          .doc(" Returns the CurseForge manual download page URL for a file.\n"
               " Used by the frontend to open the browser."),
      bind<&c::install_curseforge_modpack>("install_curseforge_modpack", "name", "downloadUrl", "iconUrl", "projectId", "fileId", "channel")
          .doc(" Install a CurseForge modpack (.zip with manifest.json) and create a new instance.\n"
               "\n"
               " Flow:\n"
               " 1. Download the `.zip` archive\n"
               " 2. Parse `manifest.json` \u2014 determine MC version + loader\n"
               " 3. Create instance in DB + on disk\n"
               " 4. Batch-fetch download URLs for all required mods from the CF API\n"
               " 5. Download all available mods (skip mods without a public download URL)\n"
               " 6. Copy `overrides/` into the instance directory"),
      bind<&c::get_curseforge_file>("get_curseforge_file", "modId", "fileId")
          .doc(" Fetch a single CurseForge file by mod ID + file ID.\n"
               " Used to resolve server pack file metadata (filename, sha1) before downloading."),
      bind<&c::download_curseforge_server_pack>("download_curseforge_server_pack", "modId", "serverPackFileId", "destPath", "channel")
          .doc(" Downloads a CurseForge server pack to a user-specified path."),
      bind<&c::strip_client_mods_from_server_pack>("strip_client_mods_from_server_pack", "zipPath", "channel")
          .doc(" Strips client-side-only mods from a server-pack ZIP in place.\n"
               "\n"
               " Streams `StripProgress` events while working and returns the list of\n"
               " removed mod file names when done."),
      bind<&c::search_modrinth>("search_modrinth", "params"),
      bind<&c::get_modrinth_project>("get_modrinth_project", "id"),
      bind<&c::get_modrinth_versions>("get_modrinth_versions", "projectId", "loaders", "gameVersions"),
      bind<&c::install_mod>("install_mod", "instanceId", "projectId", "versionId", "filename", "downloadUrl", "sha1", "sha512", "channel")
          .doc(" Download a mod JAR into the instance's mods/ folder and record it in the DB."),
      bind<&c::get_installed_mods>("get_installed_mods", "instanceId")
          .doc(" List all mods installed in a given instance."),
      bind<&c::uninstall_mod>("uninstall_mod", "modId")
          .doc(" Uninstall a mod: removes the JAR file and the DB record."),
      bind<&c::check_mod_updates>("check_mod_updates", "instanceId")
          .doc(" Scan the instance's mods/ folder, hash every .jar, then query Modrinth and\n"
               " CurseForge for newer compatible versions."),
      bind<&c::update_mod>("update_mod", "instanceId", "update")
          .doc(" Download the updated mod file, swap out the old .jar, and update the DB record.\n"
               " Uses direct HTTP (no Channel) to avoid mpsc backpressure deadlocks."),
      bind<&c::get_fabric_loaders>("get_fabric_loaders", "gameVersion"),
      bind<&c::get_quilt_loaders>("get_quilt_loaders", "gameVersion"),
      bind<&c::get_neoforge_loaders>("get_neoforge_loaders", "gameVersion"),
      bind<&c::get_forge_loaders>("get_forge_loaders", "gameVersion"),
      bind<&c::install_modpack>("install_modpack", "name", "downloadUrl", "iconUrl", "projectId", "versionId", "channel")
          .doc(" Install a Modrinth modpack (.mrpack) and create a new instance for it.\n"
               "\n"
               " Flow:\n"
               " 1. Download the `.mrpack` archive\n"
               " 2. Parse `modrinth.index.json` \u2014 determine MC version + loader\n"
               " 3. Create instance in DB + on disk\n"
               " 4. Download all mod files listed in the index\n"
               " 5. Copy `overrides/` contents into the instance directory"),
      bind<&c::check_modpack_update>("check_modpack_update", "instanceId")
          .doc(" Check if a newer version of the modpack exists for this instance.\n"
               " Returns None if the instance was not created from a tracked modpack,\n"
               " or if it is already on the latest compatible version."),
      bind<&c::apply_modpack_update>("apply_modpack_update", "instanceId", "update", "channel")
          .doc(" Download and apply a modpack update to an existing instance.\n"
               " Clears the mods/ directory and re-installs from the new modpack version."),
      bind<&c::open_instance_folder>("open_instance_folder", "id")
          .doc(" Open the instance's directory in the OS file manager."),
      bind<&c::list_instances>("list_instances"),
      bind<&c::get_instance>("get_instance", "id"),
      bind<&c::create_instance>("create_instance", "req"),
      bind<&c::update_instance>("update_instance", "req"),
      bind<&c::delete_instance>("delete_instance", "id"),
      bind<&c::update_instance_icon>("update_instance_icon", "id", "srcPath")
          .doc(" Copy a user-chosen image to the instance directory and update the DB icon field.\n"
               " Returns the absolute destination path so the frontend can display it via `convertFileSrc`."),
      bind<&c::list_screenshots>("list_screenshots", "id")
          .doc(" Lists all PNG/JPG files in the instance's screenshots/ folder.\n"
               " Returns absolute file paths that the frontend loads via `convertFileSrc`."),
      bind<&c::duplicate_instance>("duplicate_instance", "id"),
      bind<&c::export_instance>("export_instance", "id", "destPath", "channel"),
      bind<&c::import_instance>("import_instance", "srcPath", "channel"),
      bind<&c::list_instance_mods>("list_instance_mods", "id")
          .doc(" Scan the instance's mods/ folder and enrich with DB metadata.\n"
               " Returns every .jar found, regardless of whether it was installed via the UI."),
      bind<&c::delete_mod_file>("delete_mod_file", "instanceId", "filename")
          .doc(" Delete a mod .jar file directly from disk (for mods not tracked in the DB)."),
      bind<&c::get_data_dir>("get_data_dir")
          .doc(" Return the Orvikan data directory path."),
      bind<&c::open_data_dir>("open_data_dir")
          .doc(" Open the Orvikan data directory in the OS file manager.\n"
               " Returns the path as a string so the frontend can display it."),
      bind<&c::launch_instance>("launch_instance", "request", "channel")
          .doc(" Launch a Minecraft instance using the active auth profile (manual / DevTools)."),
      bind<&c::launch_instance_by_id>("launch_instance_by_id", "instanceId", "installChannel", "logChannel")
          .doc(" Launch a Minecraft instance by its DB UUID.\n"
               " Automatically installs the version first if needed (idempotent \u2014 skips already-valid files).\n"
               " `install_channel` receives download progress during the install phase.\n"
               " `log_channel` receives game stdout/stderr once the game is running.\n"
               " Emits `\"instance-stopped\"` (payload: instance_id) when the process exits."),
      bind<&c::kill_instance>("kill_instance", "instanceDir")
          .doc(" Kill a running Minecraft instance by its instance directory (legacy)."),
      bind<&c::kill_instance_by_id>("kill_instance_by_id", "instanceId")
          .doc(" Kill a running instance by its UUID (or the key used when launching)."),
      bind<&c::get_running_instances>("get_running_instances")
          .doc(" Returns the IDs / keys of all currently running instances."),
  };
}

}  // namespace

// Gives a view, not a copy, so each caller sees the same rows at the same addresses. Command
// descriptions rely on this: they keep views of the parameter names stored in the rows and must
// not outlive them. The view remains usable until static objects are destroyed at program exit, so
// code that may still run at that point should not hold on to it.
std::span<const CommandEntry> command_table() {
  // Built by the first call, and a second thread that arrives meanwhile waits until the table is
  // complete. Building on demand also lets another file's static initialiser ask for the table
  // without depending on the order in which files are initialised. Being const, the vector never
  // grows or reallocates afterwards, so threads can read rows without a lock and pointers to them
  // stay valid.
  static const std::vector<CommandEntry> table = build_table();
  return table;
}

// Searches the table it is given rather than the built-in one, so the result points into the
// caller's rows and lives only as long as they do. The scan is linear. The row found has just one
// of its two run pointers set: a caller must look at `synchronous` first, then use `run_inline`
// when it is true and `run` otherwise, because the other pointer is null.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  for (const auto& entry : table) {
    // The whole name must match, case included: `get_instance` does not find `get_instances`, nor
    // `Get_Instance` the lower-case row. Nothing rejects duplicate names when the table is built;
    // with two rows of one name the earlier would answer and the later could not be reached by
    // name.
    if (entry.name == name) return &entry;
  }
  // An unknown name, an empty table and an empty name that no row carries all end here, so the
  // caller has to test the pointer before using the row.
  return nullptr;
}

}  // namespace orv::app
