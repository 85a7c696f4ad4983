#pragma once
// Pack updates of an instance made from a Modrinth or CurseForge pack: the check asks the
// pack's catalogue for its first listed version, the apply puts that version over the
// instance.

#include "core/modpack/install.hpp"
#include "records/catalogue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core::modpack {

// An unsigned 64-bit decimal number: an optional '+', then ASCII digits only.
std::optional<std::uint64_t> parse_catalogue_id(std::string_view text);

// The newer version of the instance's tracked pack, or none: no tracked pack (a column
// null, or a source other than exactly "modrinth" or "curseforge"), or the first listed
// version is the remembered one. Throws "Instance <id> not found", the Modrinth query's
// text, "Latest version has no files", "Invalid CF project_id: <text>" or
// "Invalid CF version_id: <text>"; a failed CurseForge query is no update.
runtime::Task<std::optional<records::ModpackUpdateInfo>> check_modpack_update(PackContext ctx, std::string instance_id);

// Puts `update` over the instance: the archive is fetched and read, the pack's files and
// overrides are staged in `tmp`; only then are the installed-mod rows removed, the row
// updated (game version, loader, pack version), the `*.jar` files of `mods` removed and
// the staged files moved in. Any failure before that leaves the instance as it was.
// Throws "Unknown modpack source: <source>" (before anything), "Instance <id> not found",
// the running-game text, "Modpack-Download fehlgeschlagen: <url>", a reader's text.
runtime::Task<records::Instance> apply_modpack_update(PackContext ctx, std::string instance_id,
                                                      records::ModpackUpdateInfo update,
                                                      download::ProgressSender progress);

}  // namespace orv::core::modpack
