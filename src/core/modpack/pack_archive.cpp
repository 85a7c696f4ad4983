#include "core/modpack/pack_archive.hpp"

#include "base/error.hpp"
#include "base/file_inside.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "core/archive/zip_reader.hpp"

#include <map>
#include <unordered_map>

namespace orv::core::modpack {

namespace {

constexpr std::string_view log_target = "orvik_core::modpack";

// The folder of `folders` that `entry` is an override file of, and its path below it.
std::optional<std::pair<std::size_t, std::string_view>> override_of(const archive::ZipEntry& entry,
                                                                    const std::vector<std::string>& folders) {
  if (entry.directory) return std::nullopt;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::string_view name = entry.name;
    if (!name.starts_with(folders[i])) continue;
    std::string_view rest = name.substr(folders[i].size());
    if (rest.empty()) return std::nullopt;
    return std::pair{i, rest};
  }
  return std::nullopt;
}

}  // namespace

std::vector<OverrideFile> list_overrides(const std::filesystem::path& path, const std::vector<std::string>& folders) {
  std::vector<std::vector<OverrideFile>> by_folder(folders.size());
  archive::ZipReader zip(path);
  while (auto entry = zip.next()) {
    auto found = override_of(*entry, folders);
    std::optional<std::string> rel;
    if (found) {
      rel = fs::checked_relative(found->second);
      if (!rel) log::warn(log_target, "left out override file {:?}: its path leaves the folder", entry->name);
    }
    if (!rel) {
      zip.check_readable();
      continue;
    }
    zip.read([](std::string_view) {}, entry->size);
    by_folder[found->first].push_back({std::move(*rel), entry->index, entry->size});
  }
  std::vector<OverrideFile> out;
  for (auto& files : by_folder) out.insert(out.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  return out;
}

void extract_overrides(const std::filesystem::path& path, const std::vector<OverrideFile>& files,
                       const std::filesystem::path& target) {
  if (files.empty()) return;
  // The last file listed for each path, by entry position.
  std::map<std::string_view, const OverrideFile*> last;
  for (const auto& file : files) last.insert_or_assign(file.path, &file);
  std::unordered_map<std::size_t, const OverrideFile*> wanted;
  for (const auto& [_, file] : last) wanted.emplace(file->entry, file);

  archive::ZipReader zip(path);
  std::size_t written = 0;
  while (written < wanted.size()) {
    auto entry = zip.next();
    if (!entry) throw Error("the pack archive changed while it was installed: " + path.string());
    auto it = wanted.find(entry->index);
    if (it == wanted.end()) continue;
    // Not flushed one by one: like the pack's downloads, the files can be written again.
    fs::FileInside out(target, it->second->path, fs::Flush::skip);
    zip.read([&](std::string_view block) { out.write(block); }, it->second->size);
    out.commit();
    ++written;
  }
}

}  // namespace orv::core::modpack
