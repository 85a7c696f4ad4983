/*
 * Declares the commands that query CurseForge, install its files and modpacks, and build a
 * download page address. A file reaches an instance through install_curseforge_file when its
 * address is known, or through import_curseforge_download when it already lies in the downloads
 * folder. Apart from the address builder, the commands are coroutines, and `state` must outlive
 * them.
 */
#pragma once
// Commands of the CurseForge catalogue.

#include "app/commands/common.hpp"
#include "core/http/endpoints.hpp"
#include "records/catalogue.hpp"
#include "records/curseforge.hpp"
#include "records/download.hpp"
#include "records/instance_args.hpp"
#include "records/results.hpp"

namespace orv::app::commands {

Task<records::CurseForgeSearchResponse> search_curseforge(const AppState& state, records::CurseForgeSearchParams params);
Task<records::CurseForgeMod> get_curseforge_mod(const AppState& state, std::uint64_t mod_id);
Task<std::vector<records::CurseForgeFile>> get_curseforge_files(const AppState& state, std::uint64_t mod_id, std::string game_version,
                                std::string loader);
// Does not ask the catalogue for the file: name, address and hash come from the caller, and `sha1`
// may be unset.
Task<records::InstalledMod> install_curseforge_file(const AppState& state, std::string instance_id, std::uint64_t mod_id,
                                   std::uint64_t file_id, std::string filename, std::string download_url,
                                   std::optional<std::string> sha1,
                                   Channel<records::DownloadProgress> channel);
// Answers false when the file is not in the downloads folder, and true once it has been copied
// into the instance. A missing downloads folder is an error, not false.
Task<bool> import_curseforge_download(const AppState& state, std::string instance_id, std::uint64_t mod_id,
                                      std::uint64_t file_id, std::string filename);
// Synchronous, and never fails: the site's address comes from the state's endpoints (the
// built-in ones while there is no state yet).
std::string curseforge_download_url(const core::http::Endpoints& endpoints, std::string slug, std::uint32_t class_id,
                                    std::uint64_t file_id);
// Yields the instance made from the pack; progress goes to `channel` while the task runs.
Task<records::Instance> install_curseforge_modpack(const AppState& state, std::string name, std::string download_url,
                                      std::optional<std::string> icon_url,
                                      std::optional<std::uint64_t> project_id,
                                      std::optional<std::uint64_t> file_id,
                                      Channel<records::DownloadProgress> channel);
Task<records::CurseForgeFile> get_curseforge_file(const AppState& state, std::uint64_t mod_id, std::uint64_t file_id);

}  // namespace orv::app::commands
