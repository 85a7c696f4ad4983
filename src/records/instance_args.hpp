/*
 * Binds plain structs to JSON: the RecordInfo specialisations at the end pair each key with a
 * member, and Codec<R> in record.hpp walks such a table to read and write the record. The structs
 * add nothing but comparison, so the tables alone decide which keys may be missing. A new setting
 * therefore needs both a member and a table entry; a member without an entry is neither read nor
 * written.
 */
#pragma once
// The instance record, and the argument records of create_instance, update_instance and
// launch_instance.

#include "records/json/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::records {

// One game setup as the front-end and the instance file see it. Its folder is
// `instances/<name>` in the data directory.
struct Instance {
  std::string id;  // a random UUID
  std::string name;
  std::string minecraft_version;
  std::string loader;  // "vanilla", "fabric", "quilt", "forge" or "neoforge"
  std::optional<std::string> loader_version;
  // The zeros only matter to an Instance built in code, since the table below requires both keys
  // when reading.
  std::int64_t memory_min_mb = 0;
  std::int64_t memory_max_mb = 0;
  std::vector<std::string> extra_jvm_args;
  std::vector<std::string> extra_game_args;
  std::optional<std::int64_t> resolution_width;
  std::optional<std::int64_t> resolution_height;
  std::optional<std::string> java_override;
  std::string icon;  // "default", an http(s) address or a file path
  std::string notes;
  std::int64_t playtime_seconds = 0;
  std::optional<std::string> last_played;  // RFC 3339
  // The database's "YYYY-MM-DD HH:MM:SS" for a stored instance; RFC 3339 right after
  // it was created.
  std::string created_at;
  std::optional<std::string> modpack_source;  // "modrinth" or "curseforge"
  std::optional<std::string> modpack_project_id;
  std::optional<std::string> modpack_version_id;
  // Compares every member in turn, playtime and last_played included, so the same instance taken
  // before and after a play session compares unequal.
  bool operator==(const Instance&) const = default;
};

struct CreateInstanceRequest {
  std::string name;
  std::string minecraft_version;
  std::string loader;  // "vanilla", "fabric", "quilt", "forge" or "neoforge"
  // An absent key and null both arrive as none, so code using the struct cannot tell them apart.
  std::optional<std::string> loader_version;
  std::int64_t memory_min_mb = 0;
  std::int64_t memory_max_mb = 0;
  std::optional<std::string> icon;
  bool operator==(const CreateInstanceRequest&) const = default;
};

// Every editable setting of an instance; each one replaces the stored value.
struct UpdateInstanceRequest {
  std::string id;
  std::string name;
  std::string minecraft_version;
  std::string loader;
  std::optional<std::string> loader_version;
  std::int64_t memory_min_mb = 0;
  std::int64_t memory_max_mb = 0;
  // An empty list must be sent as []; leaving the key out fails with "missing field
  // `extraJvmArgs`", and null fails as a wrong type.
  std::vector<std::string> extra_jvm_args;
  std::vector<std::string> extra_game_args;
  std::optional<std::int64_t> resolution_width;
  std::optional<std::int64_t> resolution_height;
  std::optional<std::string> java_override;
  std::string icon;
  std::string notes;
  bool operator==(const UpdateInstanceRequest&) const = default;
};

struct LaunchRequest {
  std::string version_id;
  std::string version_name;
  std::string instance_dir;
  // Narrower than the signed 64-bit memory members of the other records, so a copy from those
  // needs a range check. When read from JSON, -1 fails with "invalid value: integer `-1`, expected
  // u32".
  std::uint32_t min_memory_mb = 0;
  std::uint32_t max_memory_mb = 0;
  // A plain string, not an optional: the key must be present and null is refused, so "no override"
  // is sent as "".
  std::string java_path_override;  // empty: choose among the runtimes found
  bool operator==(const LaunchRequest&) const = default;
};

}  // namespace orv::records

namespace orv::records::json {

// The std::optional members are declared required too: null gives none, but a missing key is an
// error. The writer puts out null for none, as no field here is left out, so a written Instance
// has every key the reader asks for.
template <>
struct RecordInfo<Instance> {
  using R = Instance;
  static constexpr std::string_view name = "Instance";
  // The default argument of here() is evaluated at the call, so this records the position of this
  // very line; the call has to stay in the specialisation it describes.
  static constexpr auto place = here();
  // Order matters: it is the order of the written keys, the positions of the array form, and the
  // order in which the first missing field is picked for the error.
  static constexpr auto fields = std::make_tuple(
      required("id", &R::id),
      required("name", &R::name),
      required("minecraftVersion", &R::minecraft_version),
      required("loader", &R::loader),
      required("loaderVersion", &R::loader_version),
      required("memoryMinMb", &R::memory_min_mb),
      required("memoryMaxMb", &R::memory_max_mb),
      required("extraJvmArgs", &R::extra_jvm_args),
      required("extraGameArgs", &R::extra_game_args),
      required("resolutionWidth", &R::resolution_width),
      required("resolutionHeight", &R::resolution_height),
      required("javaOverride", &R::java_override),
      required("icon", &R::icon),
      required("notes", &R::notes),
      required("playtimeSeconds", &R::playtime_seconds),
      required("lastPlayed", &R::last_played),
      required("createdAt", &R::created_at),
      required("modpackSource", &R::modpack_source),
      required("modpackProjectId", &R::modpack_project_id),
      required("modpackVersionId", &R::modpack_version_id));
};

// The two optional keys may be left out of an object, but not off the end of an array, where only
// defaulted fields may be missing: six elements without the icon fail with "invalid length 6,
// expected struct CreateInstanceRequest with 7 elements".
template <>
struct RecordInfo<CreateInstanceRequest> {
  using R = CreateInstanceRequest;
  static constexpr std::string_view name = "CreateInstanceRequest";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("name", &R::name),
      required("minecraftVersion", &R::minecraft_version),
      required("loader", &R::loader),
      optional("loaderVersion", &R::loader_version),
      required("memoryMinMb", &R::memory_min_mb),
      required("memoryMaxMb", &R::memory_max_mb),
      optional("icon", &R::icon));
};

// Unlike in the Instance table, the std::optional members may be absent here, and absent reads as
// none rather than as "keep the old value". icon and notes are plain strings and must be given,
// even when empty.
template <>
struct RecordInfo<UpdateInstanceRequest> {
  using R = UpdateInstanceRequest;
  static constexpr std::string_view name = "UpdateInstanceRequest";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("id", &R::id),
      required("name", &R::name),
      required("minecraftVersion", &R::minecraft_version),
      required("loader", &R::loader),
      optional("loaderVersion", &R::loader_version),
      required("memoryMinMb", &R::memory_min_mb),
      required("memoryMaxMb", &R::memory_max_mb),
      required("extraJvmArgs", &R::extra_jvm_args),
      required("extraGameArgs", &R::extra_game_args),
      optional("resolutionWidth", &R::resolution_width),
      optional("resolutionHeight", &R::resolution_height),
      optional("javaOverride", &R::java_override),
      required("icon", &R::icon),
      required("notes", &R::notes));
};

template <>
struct RecordInfo<LaunchRequest> {
  using R = LaunchRequest;
  static constexpr std::string_view name = "LaunchRequest";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("versionId", &R::version_id),
      required("versionName", &R::version_name),
      required("instanceDir", &R::instance_dir),
      required("minMemoryMb", &R::min_memory_mb),
      required("maxMemoryMb", &R::max_memory_mb),
      required("javaPathOverride", &R::java_path_override,
               " Override Java binary path. If empty, auto-selects from detected installs."));
};

}  // namespace orv::records::json
