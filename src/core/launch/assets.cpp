/*
 * Reads an installed asset index and, when a layout flag is set in it, puts the objects under
 * their index names in the folder old game versions read. prepare_game_assets parses the text into
 * LayoutIndex through the RecordInfo specialization, then runs lay_out once for each flag that is
 * set. lay_out works out a source and a destination per entry and hands those not yet in place to
 * place_object, which builds each file beside its destination and renames it, so a half-copied
 * asset never stands under its final name.
 */
#include "core/launch/assets.hpp"

#include "base/error.hpp"
#include "base/file_inside.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "core/version/asset_index.hpp"
#include "core/version/errors.hpp"
#include "core/version/json/codecs.hpp"
#include "core/version/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <system_error>

namespace orv::core::launch {
namespace {

// The index with the two layout flags that the version code does not read.
struct LayoutIndex {
  std::map<std::string, version::AssetObject> objects;
  bool is_virtual = false;
  bool map_to_resources = false;
};

}  // namespace
}  // namespace orv::core::launch

namespace orv::records::json {
// The specialization must stand outside orv::core::launch and ahead of the parse_text call that
// uses it, which is why that namespace is closed and opened again around it.
template <>
struct RecordInfo<core::launch::LayoutIndex> {
  using R = core::launch::LayoutIndex;
  static constexpr std::string_view name = "AssetIndexJson";
  static constexpr auto fields = std::make_tuple(required("objects", &R::objects),
                                                 defaulted("virtual", &R::is_virtual),
                                                 defaulted("map_to_resources", &R::map_to_resources));
};
}  // namespace orv::records::json

namespace orv::core::launch {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "orvik_core::launch";

enum class Place { link, copy };

// True when `dest` is a plain file of `size` bytes (a link there does not count).
bool already_there(const stdfs::path& dest, std::uint64_t size) {
  struct stat st {};
  return ::lstat(dest.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == size;
}

void place_object(const stdfs::path& source, const stdfs::path& dest, Place how) {
  const stdfs::path tmp = fs::temp_sibling(dest);
  // A hard link shares the object's data and costs no copying, but it fails across file systems,
  // for example; then, as for Place::copy, made is false and the file is copied.
  bool made = how == Place::link && ::link(source.c_str(), tmp.c_str()) == 0;
  if (!made) {
    std::error_code ec;
    stdfs::copy_file(source, tmp, ec);
    if (ec) throw Error("failed to copy " + source.string() + " to " + dest.string() + ": " + os_error_text(ec));
  }
  // The rename replaces a file or a link at the name; nothing is written through one.
  if (::rename(tmp.c_str(), dest.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno and the message would then name the wrong
    // cause.
    const int err = errno;
    ::unlink(tmp.c_str());
    throw Error("failed to write " + dest.string() + ": " + os_error_text(err));
  }
}

void lay_out(const LayoutIndex& index, const stdfs::path& objects_dir, const stdfs::path& target, Place how) {
  std::size_t skipped = 0;
  for (const auto& [name, object] : index.objects) {
    // The hash becomes part of the source path, so it is checked before a path is built from it.
    if (!version::is_sha1_hex(object.hash)) {
      ++skipped;
      continue;
    }
    const stdfs::path source = objects_dir / version::asset_object_relative(object);
    auto dest = fs::prepare_inside(target, name);
    std::error_code ec;
    // With the error code passed, a missing source answers false here instead of throwing, so one
    // absent object does not end the launch.
    if (!dest || !stdfs::is_regular_file(source, ec)) {
      ++skipped;
      continue;
    }
    if (already_there(*dest, object.size)) continue;
    place_object(source, *dest, how);
  }
  if (skipped > 0) log::warn(kLog, "{} asset(s) not laid out in {}: bad name or hash, or not downloaded", skipped, target.string());
}

}  // namespace

stdfs::path prepare_game_assets(const stdfs::path& data_dir, const stdfs::path& game_dir, std::string_view index_id) {
  const stdfs::path assets = data_dir / "assets";
  // The checked id goes into two paths below, the index file and the virtual folder.
  const std::string id = version::checked_asset_index_id(index_id);
  const stdfs::path index_path = assets / "indexes" / (id + ".json");
  const std::string text = fs::read_file(index_path);
  LayoutIndex index;
  try {
    index = records::json::parse_text<LayoutIndex>(text);
  } catch (const Error& e) {
    throw version::json_error(e.what());
  }
  if (!index.is_virtual && !index.map_to_resources) return assets;

  const stdfs::path objects = assets / "objects";
  const stdfs::path resources = game_dir / "resources";
  const stdfs::path virtual_dir = assets / "virtual" / id;
  // The game may write into its own folder, so it gets copies there, never links to
  // the shared objects.
  if (index.map_to_resources) lay_out(index, objects, resources, Place::copy);
  if (index.is_virtual) lay_out(index, objects, virtual_dir, Place::link);
  // With both flags set both folders are laid out, and the virtual one is answered.
  return index.is_virtual ? virtual_dir : resources;
}

}  // namespace orv::core::launch
