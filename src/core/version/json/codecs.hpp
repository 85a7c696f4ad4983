#pragma once
// The JSON forms of the version list and version-file records: one field table per record
// (key, member, presence, in the order the writers emit and the array form takes) and one
// table per enumeration (the two enumerations of names and the untagged argument
// alternatives), read from text and written by their codecs.

#include "core/version/manifest.hpp"
#include "core/version/version_json.hpp"
#include "records/json/enumeration.hpp"
#include "records/json/record.hpp"

#include <string>
#include <variant>

namespace orv::records::json {

namespace v = orv::core::version;

template <>
struct EnumInfo<v::RuleAction> {
  static constexpr std::string_view name = "RuleAction";
  static constexpr auto place = here();
  static constexpr auto tagging = Tagging::external();
  static constexpr auto variants = std::make_tuple(unit("allow"), unit("disallow"));
  static std::size_t index(v::RuleAction a) { return static_cast<std::size_t>(a); }
};

template <>
struct EnumInfo<v::VersionType> {
  static constexpr std::string_view name = "VersionType";
  static constexpr auto place = here();
  static constexpr auto tagging = Tagging::external();
  static constexpr auto variants =
      std::make_tuple(unit("release"), unit("snapshot"), unit("old_beta"), unit("old_alpha"));
  static std::size_t index(v::VersionType t) { return static_cast<std::size_t>(t); }
};

// Single (a string) or Multiple (a list of strings).
template <>
struct EnumInfo<v::ArgValue> {
  static constexpr std::string_view name = "ArgValue";
  static constexpr auto place = here();
  static constexpr auto tagging = Tagging::untagged();
  static constexpr auto variants =
      std::make_tuple(unnamed<std::string>("Single"), unnamed<std::vector<std::string>>("Multiple"));
  static std::size_t index(const v::ArgValue& a) { return a.index(); }
  static v::ArgValue from_text(TextReader& r);
};

// Plain (a string) or Conditional (an object with "rules" and "value"); anything else
// fails "data did not match any variant of untagged enum GameArg".
template <>
struct EnumInfo<v::GameArg> {
  static constexpr std::string_view name = "GameArg";
  static constexpr auto place = here();
  static constexpr auto tagging = Tagging::untagged();
  static constexpr auto variants =
      std::make_tuple(unnamed<std::string>("Plain"), named_record<v::ConditionalArg>("Conditional"));
  static std::size_t index(const v::GameArg& a) { return a.index(); }
  static v::GameArg from_text(TextReader& r);
};

template <>
struct RecordInfo<v::LatestVersions> {
  static constexpr std::string_view name = "LatestVersions";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("release", &v::LatestVersions::release),
                                                 required("snapshot", &v::LatestVersions::snapshot));
};

template <>
struct RecordInfo<v::VersionEntry> {
  static constexpr std::string_view name = "VersionEntry";
  static constexpr auto place = here();
  static constexpr auto fields =
      std::make_tuple(required("id", &v::VersionEntry::id), required("type", &v::VersionEntry::type),
                      required("url", &v::VersionEntry::url), required("sha1", &v::VersionEntry::sha1));
};

template <>
struct RecordInfo<v::VersionManifest> {
  static constexpr std::string_view name = "VersionManifest";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("latest", &v::VersionManifest::latest),
                                                 required("versions", &v::VersionManifest::versions));
};

template <>
struct RecordInfo<v::OsConstraint> {
  static constexpr std::string_view name = "OsConstraint";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(optional("name", &v::OsConstraint::name),
                                                 optional("arch", &v::OsConstraint::arch),
                                                 optional("version", &v::OsConstraint::version));
};

template <>
struct RecordInfo<v::RuleFeatures> {
  static constexpr std::string_view name = "RuleFeatures";
  static constexpr std::string_view doc =
      " Feature flags from the version JSON \u2014 controls conditional args like `--demo`.\n"
      " All unlisted features default to false.";
  static constexpr auto place = here();
  static constexpr auto fields =
      std::make_tuple(defaulted("is_demo_user", &v::RuleFeatures::is_demo_user),
                      defaulted("has_custom_resolution", &v::RuleFeatures::has_custom_resolution),
                      defaulted("is_quick_play_enabled", &v::RuleFeatures::is_quick_play_enabled),
                      defaulted("is_quick_play_singleplayer", &v::RuleFeatures::is_quick_play_singleplayer),
                      defaulted("is_quick_play_multiplayer", &v::RuleFeatures::is_quick_play_multiplayer),
                      defaulted("is_quick_play_realms", &v::RuleFeatures::is_quick_play_realms));
};

template <>
struct RecordInfo<v::LibraryRule> {
  static constexpr std::string_view name = "LibraryRule";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("action", &v::LibraryRule::action),
                                                 optional("os", &v::LibraryRule::os),
                                                 optional("features", &v::LibraryRule::features));
};

template <>
struct RecordInfo<v::LibraryArtifact> {
  static constexpr std::string_view name = "LibraryArtifact";
  static constexpr auto place = here();
  static constexpr auto fields =
      std::make_tuple(required("path", &v::LibraryArtifact::path), required("sha1", &v::LibraryArtifact::sha1),
                      required("size", &v::LibraryArtifact::size), required("url", &v::LibraryArtifact::url));
};

template <>
struct RecordInfo<v::LibraryDownloads> {
  static constexpr std::string_view name = "LibraryDownloads";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(optional("artifact", &v::LibraryDownloads::artifact),
                                                 optional("classifiers", &v::LibraryDownloads::classifiers));
};

// "url" is written only when the library has one.
template <>
struct RecordInfo<v::Library> {
  static constexpr std::string_view name = "Library";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("name", &v::Library::name), optional("downloads", &v::Library::downloads),
      optional("rules", &v::Library::rules), optional("natives", &v::Library::natives),
      optional("url", &v::Library::url,
               " Old-format Maven base URL (e.g. `\"https://maven.minecraftforge.net/\"`).\n"
               " Absent in modern version JSONs; preserved when loading pre-1.14 Forge JSONs.")
          .left_out_when_none());
};

template <>
struct RecordInfo<v::ConditionalArg> {
  static constexpr std::string_view name = "ConditionalArg";
  static constexpr auto fields =
      std::make_tuple(required("rules", &v::ConditionalArg::rules), required("value", &v::ConditionalArg::value));
};

template <>
struct RecordInfo<v::Arguments> {
  static constexpr std::string_view name = "Arguments";
  static constexpr auto place = here();
  static constexpr auto fields =
      std::make_tuple(required("game", &v::Arguments::game), required("jvm", &v::Arguments::jvm));
};

template <>
struct RecordInfo<v::AssetIndexRef> {
  static constexpr std::string_view name = "AssetIndexRef";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("id", &v::AssetIndexRef::id), required("sha1", &v::AssetIndexRef::sha1),
      required("size", &v::AssetIndexRef::size), optional("totalSize", &v::AssetIndexRef::total_size),
      required("url", &v::AssetIndexRef::url));
};

template <>
struct RecordInfo<v::AssetObject> {
  static constexpr std::string_view name = "AssetObject";
  static constexpr auto fields =
      std::make_tuple(required("hash", &v::AssetObject::hash), required("size", &v::AssetObject::size));
};

template <>
struct RecordInfo<v::AssetIndexJson> {
  static constexpr std::string_view name = "AssetIndexJson";
  static constexpr auto fields = std::make_tuple(required("objects", &v::AssetIndexJson::objects));
};

template <>
struct RecordInfo<v::FileDownload> {
  static constexpr std::string_view name = "FileDownload";
  static constexpr auto place = here();
  static constexpr auto fields =
      std::make_tuple(required("sha1", &v::FileDownload::sha1), required("size", &v::FileDownload::size),
                      required("url", &v::FileDownload::url));
};

template <>
struct RecordInfo<v::VersionDownloads> {
  static constexpr std::string_view name = "VersionDownloads";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("client", &v::VersionDownloads::client),
                                                 optional("server", &v::VersionDownloads::server));
};

template <>
struct RecordInfo<v::JavaVersion> {
  static constexpr std::string_view name = "JavaVersion";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("component", &v::JavaVersion::component),
                                                 required("majorVersion", &v::JavaVersion::major_version));
};

template <>
struct RecordInfo<v::VersionJson> {
  static constexpr std::string_view name = "VersionJson";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("id", &v::VersionJson::id), required("type", &v::VersionJson::type),
      required("mainClass", &v::VersionJson::main_class), required("assetIndex", &v::VersionJson::asset_index),
      required("downloads", &v::VersionJson::downloads), required("libraries", &v::VersionJson::libraries),
      optional("javaVersion", &v::VersionJson::java_version),
      optional("arguments", &v::VersionJson::arguments, " New argument format (1.13+)"),
      optional("minecraftArguments", &v::VersionJson::minecraft_arguments, " Legacy argument format (< 1.13)"));
};

template <>
struct RecordInfo<v::PartialVersionJson> {
  static constexpr std::string_view name = "PartialVersionJson";
  static constexpr auto fields = std::make_tuple(
      required("id", &v::PartialVersionJson::id), optional("type", &v::PartialVersionJson::type),
      optional("mainClass", &v::PartialVersionJson::main_class),
      optional("assetIndex", &v::PartialVersionJson::asset_index),
      optional("downloads", &v::PartialVersionJson::downloads),
      optional("libraries", &v::PartialVersionJson::libraries),
      optional("javaVersion", &v::PartialVersionJson::java_version),
      optional("arguments", &v::PartialVersionJson::arguments),
      optional("minecraftArguments", &v::PartialVersionJson::minecraft_arguments));
};

template <>
struct RecordInfo<v::Probe> {
  static constexpr std::string_view name = "Probe";
  static constexpr auto fields = std::make_tuple(optional("inheritsFrom", &v::Probe::inherits_from));
};

}  // namespace orv::records::json
