#pragma once
// Readers of the single records of a version file, for the parse functions of
// version_io.hpp and for tests that read one record.

#include "core/version/version_json.hpp"
#include "records/json/text_reader.hpp"

namespace orv::core::version::json {

using records::json::TextError;
using records::json::TextReader;

LibraryRule read_rule(TextReader& r);
Rules read_rules(TextReader& r);
Library read_library(TextReader& r);
GameArg read_game_arg(TextReader& r);
Arguments read_arguments(TextReader& r);
AssetIndexRef read_asset_index_ref(TextReader& r);
AssetIndexJson read_asset_index_json(TextReader& r);
VersionJson read_version_json(TextReader& r);
PartialVersionJson read_partial_version_json(TextReader& r);
Probe read_probe(TextReader& r);

}  // namespace orv::core::version::json
