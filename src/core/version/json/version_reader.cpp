#include "base/error.hpp"
#include "core/version/json/readers.hpp"
#include "core/version/json/struct_reader.hpp"
#include "core/version/version_io.hpp"

namespace orv::core::version {

namespace json {

namespace {

constexpr std::array<Field, 5> kAssetRefFields{
    {{"id", true}, {"sha1", true}, {"size", true}, {"totalSize", false}, {"url", true}}};
constexpr std::array<Field, 1> kAssetIndexFields{{{"objects", true}}};
constexpr std::array<Field, 2> kAssetObjectFields{{{"hash", true}, {"size", true}}};
constexpr std::array<Field, 3> kFileDownloadFields{{{"sha1", true}, {"size", true}, {"url", true}}};
constexpr std::array<Field, 2> kVersionDownloadsFields{{{"client", true}, {"server", false}}};
constexpr std::array<Field, 2> kJavaVersionFields{{{"component", true}, {"majorVersion", true}}};
constexpr std::array<Field, 1> kProbeFields{{{"inheritsFrom", false}}};

template <bool Required>
constexpr std::array<Field, 9> version_fields() {
  return {{{"id", true},
           {"type", Required},
           {"mainClass", Required},
           {"assetIndex", Required},
           {"downloads", Required},
           {"libraries", Required},
           {"javaVersion", false},
           {"arguments", false},
           {"minecraftArguments", false}}};
}

AssetObject read_asset_object(TextReader& r) {
  AssetObject o;
  read_struct(r, "AssetObject", kAssetObjectFields, [&](std::size_t i) {
    if (i == 0)
      o.hash = r.read_string();
    else
      o.size = r.read_u64();
  });
  return o;
}

FileDownload read_file_download(TextReader& r) {
  FileDownload f;
  read_struct(r, "FileDownload", kFileDownloadFields, [&](std::size_t i) {
    if (i == 1)
      f.size = r.read_u64();
    else
      (i == 0 ? f.sha1 : f.url) = r.read_string();
  });
  return f;
}

VersionDownloads read_version_downloads(TextReader& r) {
  VersionDownloads d;
  read_struct(r, "VersionDownloads", kVersionDownloadsFields, [&](std::size_t i) {
    if (i == 0)
      d.client = read_file_download(r);
    else
      d.server = read_optional(r, read_file_download);
  });
  return d;
}

JavaVersion read_java_version(TextReader& r) {
  JavaVersion j;
  read_struct(r, "JavaVersion", kJavaVersionFields, [&](std::size_t i) {
    if (i == 0)
      j.component = r.read_string();
    else
      j.major_version = r.read_u32();
  });
  return j;
}

VersionType read_version_type(TextReader& r) {
  if (r.peek() != '"') throw r.peek_error("expected value");
  std::string s = r.read_string();
  if (auto t = version_type_from_text(s)) return *t;
  throw r.error("unknown variant `" + s + "`, expected one of `release`, `snapshot`, `old_beta`, `old_alpha`");
}

std::vector<Library> read_libraries(TextReader& r) { return read_list(r, read_library); }

// Reads a version file's fields into `v`, whose members are plain or optional alike.
template <bool Complete, class V>
void read_version_fields(TextReader& r, V& v, std::string_view name) {
  auto put = [&](auto& member, auto read) {
    if constexpr (Complete)
      member = read(r);
    else
      member = read_optional(r, read);
  };
  static constexpr auto fields = version_fields<Complete>();
  read_struct(r, name, fields, [&](std::size_t i) {
    switch (i) {
      case 0: v.id = r.read_string(); break;
      case 1: put(v.type, read_version_type); break;
      case 2: put(v.main_class, read_text); break;
      case 3: put(v.asset_index, read_asset_index_ref); break;
      case 4: put(v.downloads, read_version_downloads); break;
      case 5: put(v.libraries, read_libraries); break;
      case 6: v.java_version = read_optional(r, read_java_version); break;
      case 7: v.arguments = read_optional(r, read_arguments); break;
      default: v.minecraft_arguments = read_optional(r, read_text);
    }
  });
}

template <class F>
auto parse_whole(std::string_view text, F&& read) {
  TextReader r(text);
  try {
    auto value = read(r);
    r.finish();
    return value;
  } catch (const TextError& e) {
    throw Error(e.what());
  }
}

}  // namespace

AssetIndexRef read_asset_index_ref(TextReader& r) {
  AssetIndexRef a;
  read_struct(r, "AssetIndexRef", kAssetRefFields, [&](std::size_t i) {
    switch (i) {
      case 0: a.id = r.read_string(); break;
      case 1: a.sha1 = r.read_string(); break;
      case 2: a.size = r.read_u64(); break;
      case 3: a.total_size = read_optional(r, [](TextReader& rr) { return rr.read_u64(); }); break;
      default: a.url = r.read_string();
    }
  });
  return a;
}

AssetIndexJson read_asset_index_json(TextReader& r) {
  AssetIndexJson index;
  read_struct(r, "AssetIndexJson", kAssetIndexFields,
              [&](std::size_t) { index.objects = read_map(r, read_asset_object); });
  return index;
}

VersionJson read_version_json(TextReader& r) {
  VersionJson v;
  read_version_fields<true>(r, v, "VersionJson");
  return v;
}

PartialVersionJson read_partial_version_json(TextReader& r) {
  PartialVersionJson v;
  read_version_fields<false>(r, v, "PartialVersionJson");
  return v;
}

Probe read_probe(TextReader& r) {
  Probe p;
  read_struct(r, "Probe", kProbeFields, [&](std::size_t) { p.inherits_from = read_optional(r, read_text); });
  return p;
}

}  // namespace json

VersionJson parse_version_json(std::string_view text) { return json::parse_whole(text, json::read_version_json); }
PartialVersionJson parse_partial_version_json(std::string_view text) {
  return json::parse_whole(text, json::read_partial_version_json);
}
Probe parse_version_probe(std::string_view text) { return json::parse_whole(text, json::read_probe); }
AssetIndexJson parse_asset_index(std::string_view text) {
  return json::parse_whole(text, json::read_asset_index_json);
}

}  // namespace orv::core::version
