#pragma once
// Instance names. A name is also the instance's folder name, so every place that sets
// one (create, rename, duplicate, import, modpack installs) checks it here first.

#include <string>
#include <string_view>

namespace orv::core::instance {

// `name` without leading and trailing Unicode white space.
std::string trim_name(std::string_view name);

// Throws orv::Error(invalid_name_text(name)) unless `name` can name one folder directly
// inside `instances`: a plain name (not empty, ".", "..", no "/", "\", ":" or NUL)
// that is not white space only.
void check_instance_name(std::string_view name);

std::string invalid_name_text(std::string_view name);
// "Eine Instance mit dem Namen "<name>" existiert bereits. Bitte wähle einen anderen Namen."
std::string name_clash_text(std::string_view name);
// "Instance <id> not found"
std::string not_found_text(std::string_view id);
// "Die Instance "<name>" läuft gerade. Bitte beende das Spiel, bevor du sie <action>."
std::string running_text(std::string_view name, std::string_view action);

}  // namespace orv::core::instance
