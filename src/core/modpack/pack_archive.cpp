/*
 * Lists the override files of a pack archive, checks their data and writes them below a target
 * folder. Listing and writing are separate walks tied together by entry position, so the archive
 * must not change between them. The order of a list carries meaning: both writers take the last
 * file listed for a path. Walks that run as parts share no state; each works out the same division
 * of entries from the same arguments.
 */
#include "core/modpack/pack_archive.hpp"

#include "base/error.hpp"
#include "base/file_inside.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "core/archive/zip_reader.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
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
    // The path is a view into the entry's name, valid only as long as that entry. For the folders
    // "overrides/" and "client-overrides/", the name "client-overrides/config/a.toml" gives 1 and
    // "config/a.toml".
    return std::pair{i, rest};
  }
  return std::nullopt;
}

// The checked path of an override file, with its folder; a name that leaves the folder is
// left out, with a warning when `warn`.
std::optional<std::pair<std::size_t, std::string>> checked_override(const archive::ZipEntry& entry,
                                                                    const std::vector<std::string>& folders, bool warn) {
  auto found = override_of(entry, folders);
  if (!found) return std::nullopt;
  auto rel = fs::checked_relative(found->second);
  if (!rel) {
    if (warn) log::warn(log_target, "left out override file {:?}: its path leaves the folder", entry.name);
    return std::nullopt;
  }
  return std::pair{found->first, std::move(*rel)};
}

// Puts the files of a later folder behind those of an earlier one, whatever their order in the
// archive; wanted_entries relies on this to let the later folder win.
std::vector<OverrideFile> join_folders(std::vector<std::vector<OverrideFile>> by_folder) {
  std::vector<OverrideFile> out;
  for (auto& files : by_folder) out.insert(out.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  return out;
}

// The file to write for each entry position: the last one listed for its path.
std::unordered_map<std::size_t, const OverrideFile*> wanted_entries(const std::vector<OverrideFile>& files) {
  // Keys and pointers refer into `files`, which must outlive the result. If "config/a.toml" is
  // listed for entry 9 and then for entry 3, only entry 3 is kept, although it comes first in the
  // archive.
  std::map<std::string_view, const OverrideFile*> last;
  for (const auto& file : files) last.insert_or_assign(file.path, &file);
  std::unordered_map<std::size_t, const OverrideFile*> wanted;
  for (const auto& [_, file] : last) wanted.emplace(file->entry, file);
  return wanted;
}

}  // namespace

std::vector<OverrideFile> list_override_headers(const std::filesystem::path& path,
                                                const std::vector<std::string>& folders) {
  return list_override_headers(path, folders, {});
}

std::vector<OverrideFile> list_override_headers(const std::filesystem::path& path,
                                                const std::vector<std::string>& folders, const EntryVisit& visit) {
  std::vector<std::vector<OverrideFile>> by_folder(folders.size());
  archive::ZipReader zip(path);
  while (auto entry = zip.next()) {
    // Called before any filtering, so the visitor also sees folders and files outside `folders`.
    // An exception from it ends the listing.
    if (visit) visit(zip, *entry);
    if (auto found = checked_override(*entry, folders, true))
      by_folder[found->first].push_back({std::move(found->second), entry->index, entry->size});
  }
  return join_folders(std::move(by_folder));
}

void check_and_extract_overrides(const std::filesystem::path& path, const std::vector<std::string>& folders,
                                 const std::vector<OverrideFile>& listed, const std::vector<OverrideFile>& files,
                                 const std::filesystem::path& target, std::size_t part, std::size_t parts) {
  // `part` must be below `parts`, or this walk takes no unlisted entry and no listed one. All
  // parts need the same `listed`, in the same order, and the same `parts`; otherwise an entry
  // could be taken twice or by nobody.
  parts = std::max<std::size_t>(parts, 1);
  // The listed files go, largest first, each to the part with the least work so far: its
  // bytes, and for each file about as much again as 64 KiB take (made, renamed).
  std::vector<const OverrideFile*> by_size;
  by_size.reserve(listed.size());
  for (const auto& file : listed) by_size.push_back(&file);
  // Stable, and min_element takes the first of equal loads, so each part arrives at the same
  // division without talking to the others.
  std::stable_sort(by_size.begin(), by_size.end(), [](const auto* a, const auto* b) { return a->size > b->size; });
  std::vector<std::uint64_t> load(parts, 0);
  std::unordered_map<std::size_t, std::size_t> owner;
  for (const auto* file : by_size) {
    const auto least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    // With two parts and files of 300, 100 and 50 KiB, the first goes to part 0 (load 364), the
    // second to part 1 (164) and the third to part 1 as well (278).
    load[least] += file->size + (64u << 10);
    owner.emplace(file->entry, least);
  }
  auto mine = [&](std::size_t entry) {
    const auto it = owner.find(entry);
    // Entries that are not listed, such as the index or a folder, go by position: of 4 parts, part
    // 3 takes entry 7.
    return (it != owner.end() ? it->second : entry % parts) == part;
  };

  const auto wanted = wanted_entries(files);
  archive::ZipReader zip(path);
  while (auto entry = zip.next()) {
    if (!mine(entry->index)) continue;  // unread data is skipped
    // No warning here, since listing the headers has already given it for the same name.
    if (!checked_override(*entry, folders, false)) {
      zip.check_readable();
      continue;
    }
    const auto it = wanted.find(entry->index);
    if (it == wanted.end()) {
      // An override file that is not to be written in this walk, because it is missing from
      // `files` or a later one has its path. Its data is still read to the end, so damage in it
      // fails the walk.
      zip.read([](std::string_view) {}, entry->size);
      continue;
    }
    // A write failure leaves this file out; the entry is still read to its end.
    std::optional<fs::FileInside> out;
    std::string write_error;
    try {
      out.emplace(target, it->second->path, fs::Flush::skip);
    } catch (const std::exception& e) {
      write_error = e.what();
    }
    // Write errors are caught inside the callback, so whatever read() itself throws leaves the
    // function and fails this part before the file is committed.
    zip.read(
        [&](std::string_view block) {
          if (!out) return;
          try {
            out->write(block);
          } catch (const std::exception& e) {
            write_error = e.what();
            // Without a file the remaining blocks are dropped, the entry is read on and the commit
            // below is skipped.
            out.reset();
          }
        },
        it->second->size);
    if (out) {
      try {
        out->commit();
      } catch (const std::exception& e) {
        write_error = e.what();
      }
    }
    if (!write_error.empty())
      log::warn(log_target, "override file {:?} not written: {}", it->second->path, write_error);
  }
}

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
    // Folders, files outside `folders` and refused names are opened but not read to their end.
    if (!rel) {
      zip.check_readable();
      continue;
    }
    zip.read([](std::string_view) {}, entry->size);
    by_folder[found->first].push_back({std::move(*rel), entry->index, entry->size});
  }
  return join_folders(std::move(by_folder));
}

void extract_overrides(const std::filesystem::path& path, const std::vector<OverrideFile>& files,
                       const std::filesystem::path& target) {
  if (files.empty()) return;
  const auto wanted = wanted_entries(files);

  archive::ZipReader zip(path);
  std::size_t written = 0;
  // Ends with the last wanted entry, so anything behind it in the archive is not visited. Running
  // out of entries before that means a listed position is no longer there.
  while (written < wanted.size()) {
    auto entry = zip.next();
    if (!entry) throw Error("the pack archive changed while it was installed: " + path.string());
    auto it = wanted.find(entry->index);
    if (it == wanted.end()) continue;
    // Not flushed one by one: like the pack's downloads, the files can be written again.
    fs::FileInside out(target, it->second->path, fs::Flush::skip);
    // Unlike in check_and_extract_overrides, a write error here is not caught: it ends the walk,
    // and files committed before it stay in place. The commit comes after the whole entry has been
    // read, so an entry that fails midway does not reach it.
    zip.read([&](std::string_view block) { out.write(block); }, it->second->size);
    out.commit();
    ++written;
  }
}

}  // namespace orv::core::modpack
