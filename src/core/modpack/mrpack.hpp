#pragma once
// A Modrinth pack (".mrpack"): a zip archive with the index "modrinth.index.json" at its
// root and the folders "overrides/" and "client-overrides/" of files copied into the
// instance ("server-overrides/" is for servers and is not read).

#include "core/modpack/pack_archive.hpp"
#include "core/runtime/task.hpp"
#include "records/json/record.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::modpack {

struct MrpackHashes {
  std::optional<std::string> sha1;  // lower-case hex, compared exactly with the download's
  std::optional<std::string> sha512;
  bool operator==(const MrpackHashes&) const = default;
};

struct MrpackEnv {
  std::string client;  // "unsupported": the client leaves the file out
  std::string server;
  bool operator==(const MrpackEnv&) const = default;
};

struct MrpackFile {
  std::string path;  // below the instance folder; outside input, joined only with join_inside
  MrpackHashes hashes;
  std::optional<MrpackEnv> env;
  std::vector<std::string> downloads;  // only the first is used
  std::uint64_t file_size = 0;
  bool operator==(const MrpackFile&) const = default;
};

struct MrpackIndex {
  std::uint32_t format_version = 0;  // never compared
  std::string name;
  std::string version_id;
  std::optional<std::string> summary;
  std::vector<MrpackFile> files;
  std::map<std::string, std::string> dependencies;  // "minecraft", a loader key, ...
  bool operator==(const MrpackIndex&) const = default;
};

struct MrpackContents {
  MrpackIndex index;
  // "overrides/" in archive order, then "client-overrides/", which are applied after them.
  std::vector<OverrideFile> overrides;
};

inline constexpr std::string_view mrpack_index_name = "modrinth.index.json";
// The folders whose files are copied into the instance, in the order they are applied.
std::vector<std::string> mrpack_override_folders();

// The index text, read by the strict rules of the records (errors end " at line L column C").
MrpackIndex parse_mrpack_index(std::string_view text);

// Reads and checks the pack archive at `path` (see list_overrides). Fails as a whole with
// the failing step's own text: the operating system's, the archive reader's or the JSON
// reader's. The index is read first: when it fails no other entry is opened. Blocks.
MrpackContents read_mrpack_index(const std::filesystem::path& path);
// The same, as one job of the blocking pool.
runtime::Task<MrpackContents> read_mrpack_index_blocking(std::filesystem::path path);

// The index and the override files from the index and the entries' headers alone (see
// list_override_headers), for an installer that checks the rest of the archive while
// it writes the overrides (check_and_extract_overrides). Fails as read_mrpack_index does
// for a missing or unreadable index or a damaged directory. One job of the blocking pool.
runtime::Task<MrpackContents> read_mrpack_head_blocking(std::filesystem::path path);

// The index text of an archive still being written to `growing` in order (nothing is
// ever written but at its end), read while it grows: answered once its first entry,
// which must be the index, has arrived whole; nothing when the archive does not begin
// with it, the index is larger than `max_leading_index_bytes`, or `ended` is set before
// it has all arrived. When `growing` had already become `complete` (set `ended` after
// that move), that is read. Nothing read here is checked against the archive's
// directory: read_overrides_matching does that once the archive is complete. Blocks.
inline constexpr std::uint64_t max_leading_index_bytes = 16ull << 20;
std::optional<std::string> read_leading_index(const std::filesystem::path& growing, const std::filesystem::path& complete,
                                              const std::atomic<bool>& ended);

// The override files read_mrpack_head_blocking lists, for a complete archive whose index
// was read as `index_text` while it downloaded: fails as that does, and with "invalid Zip
// archive: ..." unless the archive's own index (the one every other reader takes) has
// exactly that text. One job of the blocking pool.
runtime::Task<std::vector<OverrideFile>> read_overrides_matching(std::filesystem::path path, std::string index_text);

// The game version under "minecraft" (empty without it) and the first loader key present
// of "fabric-loader", "quilt-loader", "neoforge", "forge"; "vanilla" when none is. A
// Forge version is given as "<game>-<forge>", as the Forge installers are named.
GameAndLoader mrpack_game_and_loader(const MrpackIndex& index);

// Whether a client installs the file: it has a download address and its env does not
// say "unsupported" for the client.
bool installed_on_client(const MrpackFile& file);

}  // namespace orv::core::modpack

namespace orv::records::json {

namespace mp = orv::core::modpack;

template <>
struct RecordInfo<mp::MrpackHashes> {
  static constexpr std::string_view name = "MrpackHashes";
  static constexpr auto fields = std::make_tuple(optional("sha1", &mp::MrpackHashes::sha1),
                                                 optional("sha512", &mp::MrpackHashes::sha512));
};

template <>
struct RecordInfo<mp::MrpackEnv> {
  static constexpr std::string_view name = "MrpackEnv";
  static constexpr auto fields =
      std::make_tuple(required("client", &mp::MrpackEnv::client), required("server", &mp::MrpackEnv::server));
};

template <>
struct RecordInfo<mp::MrpackFile> {
  static constexpr std::string_view name = "MrpackFile";
  static constexpr auto fields = std::make_tuple(
      required("path", &mp::MrpackFile::path), required("hashes", &mp::MrpackFile::hashes),
      optional("env", &mp::MrpackFile::env), required("downloads", &mp::MrpackFile::downloads),
      required("fileSize", &mp::MrpackFile::file_size));
};

template <>
struct RecordInfo<mp::MrpackIndex> {
  static constexpr std::string_view name = "MrpackIndex";
  static constexpr auto fields = std::make_tuple(
      required("formatVersion", &mp::MrpackIndex::format_version), required("name", &mp::MrpackIndex::name),
      required("versionId", &mp::MrpackIndex::version_id), optional("summary", &mp::MrpackIndex::summary),
      required("files", &mp::MrpackIndex::files), required("dependencies", &mp::MrpackIndex::dependencies));
};

}  // namespace orv::records::json
