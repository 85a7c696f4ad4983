#pragma once
// Records of the loader services: the Fabric and Quilt meta services' loader versions and
// loader profiles, and the NeoForge repository's version listing, read from the answers'
// JSON text (errors end " at line L column C").

#include "records/json/record.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::records {

struct LoaderVersion {
  std::string version;
  bool stable = true;  // Quilt sends no "stable"
  bool operator==(const LoaderVersion&) const = default;
};

// One element of a loader list: {"loader": LoaderVersion, ...}.
struct LoaderEntry {
  LoaderVersion loader;
  bool operator==(const LoaderEntry&) const = default;
};

struct ProfileLib {
  std::string name;  // Maven coordinate
  std::string url;   // base address of the repository
  std::string sha1;
  std::uint64_t size = 0;
  bool operator==(const ProfileLib&) const = default;
};

struct ProfileJson {
  std::string id;
  std::string main_class;
  std::vector<ProfileLib> libraries;
  bool operator==(const ProfileJson&) const = default;
};

// The NeoForge repository's listing of one artifact: {"versions": [...], ...}.
struct MavenVersions {
  std::vector<std::string> versions;
  bool operator==(const MavenVersions&) const = default;
};

// Each reads one record at the reader's place and leaves it just behind the record.
LoaderVersion deserialize_loader_version(json::TextReader& r);
ProfileLib deserialize_profile_lib(json::TextReader& r);
ProfileJson deserialize_profile_json(json::TextReader& r);

// Whole answers (only whitespace may follow); orv::Error with the positioned text.
std::vector<LoaderVersion> parse_loader_list(std::string_view text);
ProfileJson parse_profile_json(std::string_view text);
MavenVersions parse_maven_versions(std::string_view text);

}  // namespace orv::records

namespace orv::records::json {

template <>
struct RecordInfo<LoaderVersion> {
  static constexpr std::string_view name = "LoaderVersion";
  static constexpr std::string_view doc =
      " A loader version entry returned to the frontend.\n"
      " `stable` defaults to `true` \u2014 Quilt's API omits the field entirely.";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("version", &LoaderVersion::version),
      defaulted("stable", &LoaderVersion::stable));
};

template <>
struct RecordInfo<LoaderEntry> {
  static constexpr std::string_view name = "LoaderEntry";
  static constexpr auto fields = std::make_tuple(required("loader", &LoaderEntry::loader));
};

template <>
struct RecordInfo<ProfileLib> {
  static constexpr std::string_view name = "ProfileLib";
  static constexpr auto fields = std::make_tuple(
      required("name", &ProfileLib::name),
      required("url", &ProfileLib::url),
      defaulted("sha1", &ProfileLib::sha1),
      defaulted("size", &ProfileLib::size));
};

template <>
struct RecordInfo<ProfileJson> {
  static constexpr std::string_view name = "ProfileJson";
  static constexpr auto fields = std::make_tuple(
      required("id", &ProfileJson::id),
      required("mainClass", &ProfileJson::main_class),
      required("libraries", &ProfileJson::libraries));
};

template <>
struct RecordInfo<MavenVersions> {
  static constexpr std::string_view name = "MavenVersions";
  static constexpr auto fields = std::make_tuple(required("versions", &MavenVersions::versions));
};

}  // namespace orv::records::json
