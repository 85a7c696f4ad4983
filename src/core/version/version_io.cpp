/*
 * Converts version files and asset indexes to and from JSON text; the record type given to the
 * shared codecs decides which fields are read.
 */
#include "core/version/version_io.hpp"

#include "core/version/json/codecs.hpp"

#include <nlohmann/json.hpp>

namespace orv::core::version {

namespace json = records::json;

VersionJson parse_version_json(std::string_view text) { return json::parse_text<VersionJson>(text); }

PartialVersionJson parse_partial_version_json(std::string_view text) {
  return json::parse_text<PartialVersionJson>(text);
}

// Unknown keys are skipped, so this reads complete and inheriting files alike.
Probe parse_version_probe(std::string_view text) { return json::parse_text<Probe>(text); }

AssetIndexJson parse_asset_index(std::string_view text) { return json::parse_text<AssetIndexJson>(text); }

std::string version_json_to_string(const VersionJson& version) { return json::to_json(version); }

std::string version_json_to_pretty_string(const VersionJson& version) {
  // The compact text, laid out again: ordered keys, two-space indent, "[]" and "{}".
  return nlohmann::ordered_json::parse(json::to_json(version)).dump(2);
}

}  // namespace orv::core::version
