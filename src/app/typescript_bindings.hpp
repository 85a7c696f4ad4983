#pragma once
// The front-end's typed bindings (frontend/src/bindings.ts), written from the command
// metadata: one typed wrapper per command, taking its arguments under their camelCase keys
// and answering what the command answers (a failure rejects with its error text, as the
// bridge's invoke does), then one declaration per entry of the type map: an interface per
// record, a union per enumeration. The shell's channel type is the bridge's Channel class.
//
// Kinds: strings, paths, ids and times are string; every integer is number; bool is
// boolean; nullable X is "X | null"; an optional field is "key?: X"; a list is X[]; a map
// Record<string, X>; no value is null.

#include "app/command_metadata.hpp"

#include <string>

namespace orv::app {

std::string typescript_bindings(const CommandMetadata& metadata);

// "server_pack_file_id" gives "serverPackFileId".
std::string camel_case(std::string_view snake);

}  // namespace orv::app
