#pragma once
// Assets where old game versions look for them. Their indexes say so: "virtual" (the
// index "legacy") wants every object under its name in assets/virtual/<index>/, and
// "map_to_resources" (the index "pre-1.6") in the game folder's resources/. Newer
// versions read assets/objects through the index themselves.

#include <filesystem>
#include <string_view>

namespace orv::core::launch {

// Lays out the objects of the installed index `index_id` (assets/indexes/<id>.json) as
// the index asks and answers the folder for ${game_assets}: assets/virtual/<id> for a
// virtual index, <game_dir>/resources for one mapped to resources, else the assets
// folder itself. Each object is hard-linked from assets/objects into the virtual folder
// (copied where a link cannot be made) and copied into resources/; one already there
// with the object's size is left alone. Names from the index never leave their folder;
// objects with a bad name or hash, or missing from assets/objects, are skipped and
// logged. Blocking. Throws for an id that would leave the indexes folder, "JSON error:
// .." for an index that is not one, and the file system's text.
std::filesystem::path prepare_game_assets(const std::filesystem::path& data_dir, const std::filesystem::path& game_dir,
                                          std::string_view index_id);

}  // namespace orv::core::launch
