#pragma once
// Writing an installed loader's version file, versions/<id>/<id>.json.

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::core::loader::detail {

// Writes `text` whole (temporary file, then rename) as <versions_dir>/<id>/<id>.json,
// making the folder; `id` must be a plain name. A folder that leads out of `versions`
// through a link planted there is refused. Errors: "IO error: ..". Blocking.
void write_version_file(const std::filesystem::path& versions_dir, const std::string& id, std::string_view text);

}  // namespace orv::core::loader::detail
