#include "core/version/asset_index.hpp"

#include "base/error.hpp"
#include "core/version/paths.hpp"

namespace orv::core::version {

std::string asset_object_relative(const AssetObject& object) {
  if (!is_sha1_hex(object.hash)) throw Error("Invalid asset object hash in asset index: \"" + object.hash + "\"");
  return object.hash.substr(0, 2) + "/" + object.hash;
}

std::vector<DownloadTask> asset_tasks(const AssetIndexJson& index, const std::filesystem::path& objects_dir,
                                      std::string_view root) {
  std::vector<DownloadTask> tasks;
  tasks.reserve(index.objects.size());
  // Each destination is made from one string: a path appended part by part costs
  // more, and an index holds thousands of objects.
  const std::string dir = objects_dir.native() + "/";
  const std::string base = std::string(root) + "/";
  for (const auto& [name, object] : index.objects) {
    std::string rel = asset_object_relative(object);
    tasks.push_back(DownloadTask{base + rel, std::filesystem::path(dir + rel), object.hash, std::nullopt, object.size});
  }
  return tasks;
}

}  // namespace orv::core::version
