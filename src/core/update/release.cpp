/*
 * Turns the text of an update endpoint into a ReleaseDescription and picks a package out of it.
 * read_release does all the checking, so a description it returns has a parsed version and at
 * least one package, and package_for only has to look one up. Text of the wrong shape ends in one
 * and the same error, whatever the field.
 */
#include "core/update/release.hpp"

#include "base/error.hpp"
#include "base/time.hpp"

#include <nlohmann/json.hpp>

namespace orv::core::update {

namespace {

[[noreturn]] void invalid() { throw Error(std::string(invalid_release_text)); }

std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) invalid();
  return it->get<std::string>();
}

PackageEntry read_entry(const nlohmann::json& object) {
  if (!object.is_object()) invalid();
  auto url = optional_text(object, "url");
  if (!url) invalid();
  // A missing or null signature is no error here; it becomes an empty string and the entry is
  // kept.
  return PackageEntry{*url, optional_text(object, "signature").value_or("")};
}

}  // namespace

const PackageEntry& ReleaseDescription::package_for(std::string_view key) const {
  if (auto it = platforms.find(key); it != platforms.end()) return it->second;
  if (package) return *package;
  throw Error("The release has no package for the platform " + std::string(key));
}

ReleaseDescription read_release(std::string_view json_text) {
  // With exceptions turned off, bad JSON comes back as a discarded value and so ends in invalid()
  // too.
  nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) invalid();
  ReleaseDescription out;
  auto version = optional_text(doc, "version");
  auto semver = version ? parse_semver(*version) : std::nullopt;
  if (!semver) invalid();
  out.version = *version;
  out.semver = *semver;
  out.notes = optional_text(doc, "notes");
  out.pub_date = optional_text(doc, "pub_date");
  if (out.pub_date && !time::parse_rfc3339(*out.pub_date)) invalid();

  if (auto platforms = doc.find("platforms"); platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) invalid();
    // One bad entry fails the whole description, even when it is for another platform.
    for (const auto& [key, entry] : platforms->items()) out.platforms.emplace(key, read_entry(entry));
  }
  // A null "url" counts as present here, so read_entry refuses it, whereas a null "platforms" is
  // passed over.
  if (doc.contains("url")) out.package = read_entry(doc);
  if (out.platforms.empty() && !out.package) invalid();
  return out;
}

std::string platform_key(const platform::OsInfo& os) { return os.name + "-" + os.arch; }

}  // namespace orv::core::update
