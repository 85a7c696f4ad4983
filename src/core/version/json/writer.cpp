#include "core/version/version_io.hpp"

#include <nlohmann/json.hpp>

namespace orv::core::version {

namespace {

using Json = nlohmann::ordered_json;

template <class T, class F>
Json optional_json(const std::optional<T>& v, F&& write) {
  return v ? write(*v) : Json(nullptr);
}

Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

Json rule_json(const LibraryRule& r) {
  Json j;
  j["action"] = r.action == RuleAction::allow ? "allow" : "disallow";
  j["os"] = optional_json(r.os, [](const OsConstraint& os) {
    Json o;
    o["name"] = text_or_null(os.name);
    o["arch"] = text_or_null(os.arch);
    o["version"] = text_or_null(os.version);
    return o;
  });
  j["features"] = optional_json(r.features, [](const RuleFeatures& f) {
    Json o;
    o["is_demo_user"] = f.is_demo_user;
    o["has_custom_resolution"] = f.has_custom_resolution;
    o["is_quick_play_enabled"] = f.is_quick_play_enabled;
    o["is_quick_play_singleplayer"] = f.is_quick_play_singleplayer;
    o["is_quick_play_multiplayer"] = f.is_quick_play_multiplayer;
    o["is_quick_play_realms"] = f.is_quick_play_realms;
    return o;
  });
  return j;
}

Json rules_json(const Rules& rules) {
  Json j = Json::array();
  for (const auto& r : rules) j.push_back(rule_json(r));
  return j;
}

Json artifact_json(const LibraryArtifact& a) {
  Json j;
  j["path"] = a.path;
  j["sha1"] = a.sha1;
  j["size"] = a.size;
  j["url"] = a.url;
  return j;
}

Json library_json(const Library& lib) {
  Json j;
  j["name"] = lib.name;
  j["downloads"] = optional_json(lib.downloads, [](const LibraryDownloads& d) {
    Json o;
    o["artifact"] = optional_json(d.artifact, artifact_json);
    o["classifiers"] = optional_json(d.classifiers, [](const auto& map) {
      Json m = Json::object();
      for (const auto& [key, a] : map) m[key] = artifact_json(a);
      return m;
    });
    return o;
  });
  j["rules"] = optional_json(lib.rules, rules_json);
  j["natives"] = optional_json(lib.natives, [](const NativesMap& map) {
    Json m = Json::object();
    for (const auto& [key, v] : map) m[key] = v;
    return m;
  });
  if (lib.url) j["url"] = *lib.url;
  return j;
}

Json args_json(const std::vector<GameArg>& args) {
  Json j = Json::array();
  for (const auto& arg : args) {
    if (const auto* plain = std::get_if<std::string>(&arg)) {
      j.push_back(*plain);
      continue;
    }
    const auto& cond = std::get<ConditionalArg>(arg);
    Json c;
    c["rules"] = rules_json(cond.rules);
    if (const auto* one = std::get_if<std::string>(&cond.value))
      c["value"] = *one;
    else
      c["value"] = std::get<std::vector<std::string>>(cond.value);  // an array, also for one string
    j.push_back(std::move(c));
  }
  return j;
}

Json file_download_json(const FileDownload& f) {
  Json j;
  j["sha1"] = f.sha1;
  j["size"] = f.size;
  j["url"] = f.url;
  return j;
}

Json version_json(const VersionJson& v) {
  Json j;
  j["id"] = v.id;
  j["type"] = version_type_text(v.type);
  j["mainClass"] = v.main_class;
  Json a;
  a["id"] = v.asset_index.id;
  a["sha1"] = v.asset_index.sha1;
  a["size"] = v.asset_index.size;
  a["totalSize"] = v.asset_index.total_size ? Json(*v.asset_index.total_size) : Json(nullptr);
  a["url"] = v.asset_index.url;
  j["assetIndex"] = std::move(a);
  Json d;
  d["client"] = file_download_json(v.downloads.client);
  d["server"] = optional_json(v.downloads.server, file_download_json);
  j["downloads"] = std::move(d);
  Json libs = Json::array();
  for (const auto& lib : v.libraries) libs.push_back(library_json(lib));
  j["libraries"] = std::move(libs);
  j["javaVersion"] = optional_json(v.java_version, [](const JavaVersion& jv) {
    Json o;
    o["component"] = jv.component;
    o["majorVersion"] = jv.major_version;
    return o;
  });
  j["arguments"] = optional_json(v.arguments, [](const Arguments& args) {
    Json o;
    o["game"] = args_json(args.game);
    o["jvm"] = args_json(args.jvm);
    return o;
  });
  j["minecraftArguments"] = text_or_null(v.minecraft_arguments);
  return j;
}

}  // namespace

std::string version_json_to_string(const VersionJson& version) {
  return version_json(version).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string version_json_to_pretty_string(const VersionJson& version) {
  return version_json(version).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace orv::core::version
