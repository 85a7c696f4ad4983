/*
 * Binds the loader records to the JSON reader: some functions continue from a reader's current
 * place, others take a whole text.
 */
#include "records/loader.hpp"

namespace orv::records {

LoaderVersion deserialize_loader_version(json::TextReader& r) {
  return json::Codec<LoaderVersion>::from_text(r);
}

ProfileLib deserialize_profile_lib(json::TextReader& r) {
  return json::Codec<ProfileLib>::from_text(r);
}

ProfileJson deserialize_profile_json(json::TextReader& r) {
  return json::Codec<ProfileJson>::from_text(r);
}

// Reads the elements as LoaderEntry and moves the inner loader out of each, so order and
// duplicates stay as sent.
std::vector<LoaderVersion> parse_loader_list(std::string_view text) {
  auto entries = json::parse_text<std::vector<LoaderEntry>>(text);
  std::vector<LoaderVersion> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(std::move(e.loader));
  return out;
}

ProfileJson parse_profile_json(std::string_view text) {
  return json::parse_text<ProfileJson>(text);
}

MavenVersions parse_maven_versions(std::string_view text) { return json::parse_text<MavenVersions>(text); }

}  // namespace orv::records
