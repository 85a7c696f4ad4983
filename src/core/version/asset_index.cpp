/*
 * Lays asset objects out by hash, with the same two-digit prefix folder in the address and on
 * disk, and turns an index into download tasks. asset_object_place joins the text unchecked; the
 * other functions here check the hash before using it.
 */
#include "core/version/asset_index.hpp"

#include "base/error.hpp"
#include "core/version/paths.hpp"

namespace orv::core::version {

namespace {

void check_hash(const AssetObject& object) {
  // The hash becomes part of a file path and an address, so anything but plain hex digits must
  // stop here.
  if (!is_sha1_hex(object.hash)) throw Error("Invalid asset object hash in asset index: \"" + object.hash + "\"");
}

}  // namespace

std::string asset_object_relative(const AssetObject& object) {
  check_hash(object);
  return object.hash.substr(0, 2) + "/" + object.hash;
}

// In one string: an index holds thousands of objects, and a path appended part by part
// costs more.
std::string asset_object_place(std::string_view base, std::string_view hash) {
  std::string out;
  // The 4 is two slashes and the two prefix digits: a base of 10 characters and a 40-digit hash
  // need 54.
  out.reserve(base.size() + 4 + hash.size());
  out.append(base).append("/").append(hash.substr(0, 2)).append("/").append(hash);
  return out;
}

void check_asset_hashes(const AssetIndexJson& index) {
  for (const auto& [name, object] : index.objects) check_hash(object);
}

DownloadTask asset_task(const AssetObject& object, const std::filesystem::path& objects_dir, std::string_view root) {
  check_hash(object);
  DownloadTask task;
  task.url = asset_object_place(root, object.hash);
  task.dest = std::filesystem::path(asset_object_place(objects_dir.native(), object.hash));
  task.expected_sha1 = object.hash;
  task.expected_size = object.size;
  return task;
}

std::vector<DownloadTask> asset_tasks(const AssetIndexJson& index, const std::filesystem::path& objects_dir,
                                      std::string_view root) {
  check_asset_hashes(index);
  std::vector<DownloadTask> tasks;
  tasks.reserve(index.objects.size());
  // Names that share a hash each get a task, with the same address and destination.
  for (const auto& [name, object] : index.objects) tasks.push_back(asset_task(object, objects_dir, root));
  return tasks;
}

}  // namespace orv::core::version
