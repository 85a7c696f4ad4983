#include "core/version/asset_index.hpp"

#include "base/error.hpp"
#include "core/version/paths.hpp"

namespace orv::core::version {

namespace {

void check_hash(const AssetObject& object) {
  if (!is_sha1_hex(object.hash)) throw Error("Invalid asset object hash in asset index: \"" + object.hash + "\"");
}

// "<base>/<prefix>/<hash>" in one string: an index holds thousands of objects, and a
// path appended part by part costs more.
std::string object_place(std::string_view base, std::string_view hash) {
  std::string out;
  out.reserve(base.size() + 4 + hash.size());
  out.append(base).append("/").append(hash.substr(0, 2)).append("/").append(hash);
  return out;
}

}  // namespace

std::string asset_object_relative(const AssetObject& object) {
  check_hash(object);
  return object.hash.substr(0, 2) + "/" + object.hash;
}

std::vector<DownloadTask> asset_tasks(const AssetIndexJson& index, const std::filesystem::path& objects_dir,
                                      std::string_view root) {
  std::vector<DownloadTask> tasks;
  tasks.reserve(index.objects.size());
  for (const auto& [name, object] : index.objects) {
    check_hash(object);
    DownloadTask task;
    task.url = object_place(root, object.hash);
    task.dest = std::filesystem::path(object_place(objects_dir.native(), object.hash));
    task.expected_sha1 = object.hash;
    task.expected_size = object.size;
    tasks.push_back(std::move(task));
  }
  return tasks;
}

}  // namespace orv::core::version
