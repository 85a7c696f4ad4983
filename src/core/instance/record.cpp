#include "core/instance/record.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "records/json/codec.hpp"
#include "records/json/error_text.hpp"

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include <fmt/format.h>

#include <sstream>
#include <type_traits>

namespace orv::core::instance {

namespace {

constexpr const char* kLog = "orvik_core::instance";

std::vector<std::string> parse_args(const std::string& text, const char* column, const std::string& id) {
  try {
    return nlohmann::json::parse(text).get<std::vector<std::string>>();
  } catch (const std::exception& e) {
    log::warn(kLog, "instance {}: Failed to parse {}: {}", id, column, e.what());
    return {};
  }
}

template <typename T>
void insert_value(toml::table& table, std::string_view key, const T& value) {
  if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    toml::array list;
    for (const auto& v : value) list.push_back(v);
    table.insert(key, std::move(list));
  } else {
    table.insert(key, value);
  }
}

// A TOML value as the JSON value the record reader takes; times and dates as their text.
nlohmann::json json_of(const toml::node& node) {
  nlohmann::json out;
  node.visit([&](const auto& v) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (toml::is_table<V>) {
      out = nlohmann::json::object();
      for (const auto& [key, child] : v) out[std::string(key.str())] = json_of(child);
    } else if constexpr (toml::is_array<V>) {
      out = nlohmann::json::array();
      for (const auto& child : v) out.push_back(json_of(child));
    } else if constexpr (toml::is_string<V>) {
      out = v.get();
    } else if constexpr (toml::is_integer<V> || toml::is_floating_point<V> || toml::is_boolean<V>) {
      out = v.get();
    } else {
      std::ostringstream text;
      text << v;
      out = text.str();
    }
  });
  return out;
}

}  // namespace

records::Instance instance_from_file_text(std::string_view text) {
  toml::table file;
  try {
    file = toml::parse(text);
  } catch (const toml::parse_error& e) {
    throw Error(fmt::format("{} at line {} column {}", e.description(), e.source().begin.line,
                            e.source().begin.column));
  }
  // The file leaves absent values out; the record's table asks for every key.
  nlohmann::json value = json_of(file);
  records::json::for_each_field<records::Instance>([&](const auto& field, auto) {
    using T = typename std::decay_t<decltype(field)>::value_type;
    if (value.contains(field.key)) return;
    if constexpr (records::json::is_optional<T>::value) {
      value[std::string(field.key)] = nullptr;
    } else {
      throw Error(records::json::missing_field(field.key));
    }
  });
  return records::json::Codec<records::Instance>::from_value(value);
}

records::Instance instance_from_row(const db::InstanceRow& r) {
  return records::Instance{
      .id = r.id,
      .name = r.name,
      .minecraft_version = r.minecraft_version,
      .loader = r.loader,
      .loader_version = r.loader_version,
      .memory_min_mb = r.memory_min_mb,
      .memory_max_mb = r.memory_max_mb,
      .extra_jvm_args = parse_args(r.extra_jvm_args, "extra_jvm_args", r.id),
      .extra_game_args = parse_args(r.extra_game_args, "extra_game_args", r.id),
      .resolution_width = r.resolution_width,
      .resolution_height = r.resolution_height,
      .java_override = r.java_override,
      .icon = r.icon,
      .notes = r.notes,
      .playtime_seconds = r.playtime_seconds,
      .last_played = r.last_played,
      .created_at = r.created_at,
      .modpack_source = r.modpack_source,
      .modpack_project_id = r.modpack_project_id,
      .modpack_version_id = r.modpack_version_id,
  };
}

db::InstanceRow row_from_instance(const records::Instance& i) {
  return db::InstanceRow{
      .id = i.id,
      .name = i.name,
      .minecraft_version = i.minecraft_version,
      .loader = i.loader,
      .loader_version = i.loader_version,
      .memory_min_mb = i.memory_min_mb,
      .memory_max_mb = i.memory_max_mb,
      .extra_jvm_args = records::json::to_json(i.extra_jvm_args),
      .extra_game_args = records::json::to_json(i.extra_game_args),
      .resolution_width = i.resolution_width,
      .resolution_height = i.resolution_height,
      .java_override = i.java_override,
      .icon = i.icon,
      .notes = i.notes,
      .playtime_seconds = i.playtime_seconds,
      .last_played = i.last_played,
      .created_at = i.created_at,
      .modpack_source = i.modpack_source,
      .modpack_project_id = i.modpack_project_id,
      .modpack_version_id = i.modpack_version_id,
  };
}

std::string instance_file_text(const records::Instance& instance) {
  // One table per key: a table prints its keys sorted, the file keeps the record's order.
  std::ostringstream out;
  records::json::for_each_field<records::Instance>([&](const auto& field, auto) {
    const auto& value = instance.*field.member;
    toml::table line;
    if constexpr (records::json::is_optional<std::decay_t<decltype(value)>>::value) {
      if (!value) return;
      insert_value(line, field.key, *value);
    } else {
      insert_value(line, field.key, value);
    }
    out << toml::toml_formatter{line, toml::format_flags::allow_unicode_strings} << '\n';
  });
  return std::move(out).str();
}

}  // namespace orv::core::instance
