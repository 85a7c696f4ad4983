#pragma once
// Asset indexes: which index a version uses, the index file, and where each object is
// stored and fetched from.

#include "records/download.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::version {

using records::DownloadTask;

struct AssetIndexRef {
  std::string id;  // stored as assets/indexes/<id>.json
  std::string sha1;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> total_size;  // "totalSize"
  std::string url;
  bool operator==(const AssetIndexRef&) const = default;
};

struct AssetObject {
  std::string hash;  // SHA-1 of the content, also its file name
  std::uint64_t size = 0;
  bool operator==(const AssetObject&) const = default;
};

struct AssetIndexJson {
  std::map<std::string, AssetObject> objects;  // by asset name
  bool operator==(const AssetIndexJson&) const = default;
};

// Root of the asset-objects service, without a trailing slash.
inline constexpr std::string_view kAssetObjectsRoot = "https://resources.download.minecraft.net";

// "<prefix>/<hash>" for a hash of 40 lower-case hex digits; throws orv::Error naming
// the object otherwise.
std::string asset_object_relative(const AssetObject& object);

// "<base>/<prefix>/<hash>" in one string, `base` being the service root or the objects
// folder; the hash is not checked here.
std::string asset_object_place(std::string_view base, std::string_view hash);

// An object's destination and address as asset_object_place lays them out, made in two
// reused buffers (an index names thousands of objects); each view holds until the next
// call of the same kind.
class ObjectPlaces {
 public:
  ObjectPlaces(std::string_view objects_dir, std::string_view root) : dest_(objects_dir), url_(root) {}
  std::string_view dest(std::string_view hash) { return dest_.at(hash); }
  std::string_view url(std::string_view hash) { return url_.at(hash); }

 private:
  struct Place {
    explicit Place(std::string_view base) : text(base), base_size(base.size()) {}
    std::string_view at(std::string_view hash) {
      text.resize(base_size);
      text.append("/").append(hash.substr(0, 2)).append("/").append(hash);
      return text;
    }
    std::string text;
    std::size_t base_size;
  };
  Place dest_, url_;
};

// Throws as asset_object_relative does for the first object whose hash is bad.
void check_asset_hashes(const AssetIndexJson& index);

// The task of one object (its hash checked), as asset_tasks makes it.
DownloadTask asset_task(const AssetObject& object, const std::filesystem::path& objects_dir,
                        std::string_view root = kAssetObjectsRoot);

// One task per object, in the map's order: <root>/<prefix>/<hash> into
// <objects_dir>/<prefix>/<hash>, with the hash as expected SHA-1 and the size. Every
// hash is checked before any task is made, so a bad one fails the whole list.
std::vector<DownloadTask> asset_tasks(const AssetIndexJson& index, const std::filesystem::path& objects_dir,
                                      std::string_view root = kAssetObjectsRoot);

}  // namespace orv::core::version
