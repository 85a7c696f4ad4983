/*
 * Declares the commands that search Modrinth and manage the mods of an instance. Catalogue calls
 * need only ids or search parameters, while mod calls name an instance or an installed mod.
 * Parameters are taken by value so that they live in the coroutine; `state` is a reference and
 * must outlive the task.
 */
#pragma once
// Commands of the Modrinth catalogue and installed mods.

#include "app/commands/common.hpp"
#include "records/catalogue.hpp"
#include "records/download.hpp"
#include "records/modrinth.hpp"
#include "records/results.hpp"

namespace orv::app::commands {

Task<records::SearchResponse> search_modrinth(const AppState& state, records::SearchParams params);
Task<records::ModrinthProject> get_modrinth_project(const AppState& state, std::string id);
Task<std::vector<records::ModrinthVersion>> get_modrinth_versions(const AppState& state, std::string project_id,
                                 std::vector<std::string> loaders, std::vector<std::string> game_versions);
// Looks nothing up in the catalogue: the caller supplies the file name, address and both hashes of
// the chosen version.
Task<records::InstalledMod> install_mod(const AppState& state, std::string instance_id, std::string project_id,
                       std::string version_id, std::string filename, std::string download_url,
                       std::string sha1, std::string sha512, Channel<records::DownloadProgress> channel);
Task<std::vector<records::InstalledMod>> get_installed_mods(const AppState& state, std::string instance_id);
Task<void> uninstall_mod(const AppState& state, std::string mod_id);
Task<std::vector<records::ModUpdateInfo>> check_mod_updates(const AppState& state, std::string instance_id);
// `update` is one of the entries that check_mod_updates returned for an instance.
Task<records::InstalledMod> update_mod(const AppState& state, std::string instance_id, records::ModUpdateInfo update);

}  // namespace orv::app::commands
