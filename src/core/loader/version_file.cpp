/*
 * Creates a version's folder and puts its JSON file there, reporting failures as Errors whose text
 * begins with "IO error: ".
 */
#include "core/loader/version_file.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"

#include <fmt/format.h>

#include <system_error>

namespace orv::core::loader::detail {

void write_version_file(const std::filesystem::path& versions_dir, const std::string& id, std::string_view text) {
  const std::filesystem::path folder = versions_dir / id;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw Error(fmt::format("IO error: {}: {}", folder.string(), ec.message()));
  // Checked once the folder exists and before the write, so a refused folder gets no version file,
  // though create_directories may already have made it.
  if (!fs::is_inside(versions_dir, folder))
    throw Error("IO error: " + folder.string() + " leads outside the versions folder");
  try {
    fs::write_atomic(folder / (id + ".json"), text);
  } catch (const Error& e) {
    throw Error(std::string("IO error: ") + e.what());
  }
}

}  // namespace orv::core::loader::detail
