// Every JSON writer of a described type against its own description: every key present and
// in order (only optional ones may be missing), nothing else, null only where nullable, and
// each value of the kind described. Values are made from the field tables, once with every
// optional value and list filled and once with all of them empty, and once per variant.
#include "app/binding_shapes.hpp"
#include "app/command_metadata.hpp"
#include "core/version/json/codecs.hpp"
#include "records/catalogue.hpp"
#include "records/curseforge.hpp"
#include "records/download.hpp"
#include "records/instance_args.hpp"
#include "records/java.hpp"
#include "records/loader.hpp"
#include "records/modrinth.hpp"
#include "records/results.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace orv::app {
namespace {

namespace b = records::binding;
namespace j = records::json;
namespace v = core::version;
using Json = nlohmann::ordered_json;

template <class T>
std::vector<T> samples(bool filled);

template <class T>
T sample(bool filled) {
  auto all = samples<T>(filled);
  return filled ? all.back() : all.front();
}

template <class T>
std::vector<T> samples(bool filled) {
  if constexpr (std::is_same_v<T, std::string>) {
    return {filled ? "text \"quoted\" \u00e4" : ""};
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return {"/data/instances/A"};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {filled};
  } else if constexpr (std::is_integral_v<T>) {
    return {filled ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min()};
  } else if constexpr (std::is_same_v<T, records::Uuid> || std::is_same_v<T, records::Timestamp>) {
    return {T{}};
  } else if constexpr (j::is_optional_v<T>) {
    if (!filled) return {T{}};
    return {T{sample<typename T::value_type>(true)}};
  } else if constexpr (requires { typename T::value_type; typename T::allocator_type; } &&
                       !requires { typename T::key_type; }) {
    if (!filled) return {T{}};
    return {T{sample<typename T::value_type>(true), sample<typename T::value_type>(false)}};
  } else if constexpr (requires { typename T::key_type; }) {
    if (!filled) return {T{}};
    return {T{{"k", sample<typename T::mapped_type>(true)}}};
  } else if constexpr (j::Record<T>) {
    T out{};
    j::for_each_field<T>([&](const auto& field, auto) {
      out.*field.member = sample<typename std::decay_t<decltype(field)>::value_type>(filled);
    });
    return {out};
  } else if constexpr (std::is_enum_v<T>) {
    std::vector<T> all;
    for (std::size_t i = 0; i < j::variant_count<T>; ++i) all.push_back(static_cast<T>(i));
    return all;
  } else if constexpr (std::is_same_v<T, records::DownloadStatus>) {
    std::vector<T> all;
    for (std::size_t i = 0; i < j::variant_count<T>; ++i)
      all.push_back({static_cast<records::DownloadState>(i), i == 4 ? "reason" : ""});
    return all;
  } else if constexpr (std::is_same_v<T, records::PollAuthResult>) {
    return {T::pending(), T::error("m"), T::complete(sample<records::AuthProfile>(filled))};
  } else if constexpr (std::is_same_v<T, v::ArgValue>) {
    return {T{std::string("x")}, T{std::vector<std::string>{"a", "b"}}};
  } else if constexpr (std::is_same_v<T, v::GameArg>) {
    return {T{std::string("x")}, T{sample<v::ConditionalArg>(filled)}};
  } else {
    static_assert(sizeof(T) == 0, "no samples for this type");
  }
}

class Checker {
 public:
  explicit Checker(const b::TypeMap& map) : map_(map) {}

  std::vector<std::string> failures;

  void check(const Json& value, const b::TypeDescription& d, const std::string& at) {
    if (const auto* p = d.as<b::Primitive>()) {
      check_primitive(value, p->code, at);
    } else if (const auto* n = d.as<b::Nullable>()) {
      if (!value.is_null()) check(value, *n->inner, at);
    } else if (const auto* l = d.as<b::List>()) {
      if (!value.is_array()) return fail(at, "not an array");
      for (std::size_t i = 0; i < value.size(); ++i) check(value[i], *l->item, at + "[" + std::to_string(i) + "]");
    } else if (const auto* m = d.as<b::Map>()) {
      if (!value.is_object()) return fail(at, "not an object");
      for (const auto& [k, item] : value.items()) check(item, *m->value, at + "." + k);
    } else if (d.as<b::Tuple>()) {
      if (!value.is_null()) fail(at, "not null");
    } else if (const auto* r = d.as<b::NamedReference>()) {
      check_named(value, *r, at);
    } else {
      fail(at, "a definition outside the map");
    }
  }

 private:
  void fail(const std::string& at, const std::string& what) { failures.push_back(at + ": " + what); }

  void check_primitive(const Json& value, b::PrimitiveCode code, const std::string& at) {
    switch (code) {
      case b::PrimitiveCode::string:
        if (!value.is_string()) fail(at, "not a string: " + value.dump());
        return;
      case b::PrimitiveCode::boolean:
        if (!value.is_boolean()) fail(at, "not a boolean: " + value.dump());
        return;
      case b::PrimitiveCode::i32:
      case b::PrimitiveCode::i64:
        if (!value.is_number_integer()) fail(at, "not an integer: " + value.dump());
        return;
      case b::PrimitiveCode::u32:
      case b::PrimitiveCode::u64:
      case b::PrimitiveCode::usize:
        if (!value.is_number_unsigned()) fail(at, "not an unsigned integer: " + value.dump());
        return;
    }
  }

  // The fields of an object, in order; the optional ones may be missing.
  void check_fields(const Json& value, const std::vector<b::FieldDescription>& fields, std::size_t skip,
                    const std::string& at) {
    auto it = value.items().begin();
    for (std::size_t i = 0; i < skip; ++i) ++it;
    for (const auto& f : fields) {
      if (it != value.items().end() && it.key() == *f.name) {
        check(it.value(), *f.type, at + "." + std::string(*f.name));
        ++it;
      } else if (!f.optional) {
        fail(at, "key " + std::string(*f.name) + " missing or out of order");
      }
    }
    for (; it != value.items().end(); ++it) fail(at, "key " + it.key() + " not described");
  }

  void check_named(const Json& value, const b::NamedReference& r, const std::string& at) {
    const auto* slot = map_.find(r.key);
    if (!slot || !*slot) return fail(at, "no entry for " + std::string(r.name));
    const auto& entry = **slot;
    if (const auto* s = std::get_if<b::StructDescription>(&entry.definition)) {
      if (!value.is_object()) return fail(at, "not an object");
      return check_fields(value, s->fields, 0, at);
    }
    const auto& e = std::get<b::EnumDescription>(entry.definition);
    switch (e.tagging.kind) {
      case b::EnumTagging::Kind::external:
        for (const auto& variant : e.variants)
          if (value.is_string() && value.get<std::string>() == variant.name) return;
        return fail(at, "not a variant name: " + value.dump());
      case b::EnumTagging::Kind::internal: {
        if (!value.is_object() || value.empty() || value.begin().key() != e.tagging.tag)
          return fail(at, "no leading tag: " + value.dump());
        for (const auto& variant : e.variants) {
          if (value.begin().value() != variant.name) continue;
          static const std::vector<b::FieldDescription> none;
          const auto* named = std::get_if<b::NamedFields>(&variant.fields);
          return check_fields(value, named ? named->fields : none, 1, at);
        }
        return fail(at, "unknown variant: " + value.dump());
      }
      case b::EnumTagging::Kind::untagged: {
        // It must have the shape of one variant.
        const std::vector<std::string> before = failures;
        for (const auto& variant : e.variants) {
          failures.clear();
          if (const auto* u = std::get_if<b::UnnamedFields>(&variant.fields)) {
            check(value, *u->fields.at(0).type, at);
          } else if (const auto* n = std::get_if<b::NamedFields>(&variant.fields)) {
            if (!value.is_object()) fail(at, "not an object");
            else check_fields(value, n->fields, 0, at);
          }
          if (failures.empty()) {
            failures = before;
            return;
          }
        }
        failures = before;
        return fail(at, "matches no variant: " + value.dump());
      }
      case b::EnumTagging::Kind::adjacent:
        return fail(at, "adjacent tagging is not used");
    }
  }

  const b::TypeMap& map_;
};

template <class... T>
struct Types {};

using Described = Types<
    records::ArchiveProgress, v::ArgValue, v::Arguments, v::AssetIndexRef, records::AuthProfile,
    records::BatchResult, records::CreateInstanceRequest, records::CurseForgeAuthor, records::CurseForgeFile,
    records::CurseForgeHash, records::CurseForgeLatestFileIndex, records::CurseForgeLogo, records::CurseForgeMod,
    records::CurseForgeSearchParams, records::CurseForgeSearchResponse, records::DeviceCodeInfo,
    records::DownloadProgress, records::DownloadStatus, records::DownloadTask, records::FailedDownload,
    v::FileDownload, v::GameArg, records::InstalledMod, records::Instance, records::JavaInstall, v::JavaVersion,
    v::LatestVersions, records::LaunchRequest, v::Library, v::LibraryArtifact, v::LibraryDownloads,
    v::LibraryRule, records::LoaderVersion, records::LogLine, records::LogSource, records::ModFile,
    records::ModUpdateInfo, records::ModpackUpdateInfo, records::ModrinthDependency, records::ModrinthFile,
    records::ModrinthGalleryImage, records::ModrinthHashes, records::ModrinthLicense, records::ModrinthProject,
    records::ModrinthVersion, v::OsConstraint, records::PollAuthResult, v::RuleAction, v::RuleFeatures,
    records::SearchHit, records::SearchParams, records::SearchResponse, records::StripProgress,
    records::UpdateInstanceRequest, v::VersionDownloads, v::VersionEntry, v::VersionJson, v::VersionManifest,
    v::VersionType>;

template <class T>
void check_type(Checker& checker, std::set<std::string_view>& covered) {
  b::TypeMap scratch;
  const b::TypeDescription d = b::describe<T>(scratch);
  if constexpr (j::Record<T>) {
    covered.insert(j::RecordInfo<T>::name);
  } else {
    covered.insert(j::EnumInfo<T>::name);
  }
  for (bool filled : {false, true}) {
    for (const T& value : samples<T>(filled)) {
      const std::string text = j::to_json(value);
      checker.check(Json::parse(text), d, std::string(test::shape(d)) + (filled ? " (filled)" : " (empty)"));
    }
  }
}

template <class... T>
void check_all(Types<T...>, Checker& checker, std::set<std::string_view>& covered) {
  (check_type<T>(checker, covered), ...);
}

TEST(BindingConformance, EveryWriterMatchesItsDescription) {
  const CommandMetadata metadata = collect_command_metadata();
  Checker checker(metadata.types);
  std::set<std::string_view> covered;
  check_all(Described{}, checker, covered);
  for (const auto& failure : checker.failures) ADD_FAILURE() << failure;

  std::set<std::string_view> in_map;
  for (const auto& [key, entry] : metadata.types)
    if (key.name != "VAMON_CHANNEL") in_map.insert(key.name);
  EXPECT_EQ(covered, in_map) << "every type the commands reach is checked";
}

TEST(BindingConformance, TheCheckerCatchesDrift) {
  const CommandMetadata metadata = collect_command_metadata();
  b::TypeMap scratch;
  const auto hashes = b::describe<records::ModrinthHashes>(scratch);
  const auto dep = b::describe<records::ModrinthDependency>(scratch);
  const auto status = b::describe<records::DownloadStatus>(scratch);
  struct Case {
    const b::TypeDescription* type;
    std::string text;
    bool conforms;
  } cases[] = {
      {&hashes, R"({"sha512":"a","sha1":"b"})", true},
      {&hashes, R"({"sha1":"b","sha512":"a"})", false},
      {&hashes, R"({"sha512":"a"})", false},
      {&hashes, R"({"sha512":"a","sha1":null})", false},
      {&hashes, R"({"sha512":"a","sha1":"b","md5":"c"})", false},
      {&dep, R"({"versionId":null,"projectId":null,"fileName":null,"dependencyType":"required"})", true},
      {&status, R"({"status":"failed","reason":"r"})", true},
      {&status, R"({"status":"queued","reason":"r"})", false},
      {&status, R"({"reason":"r","status":"failed"})", false},
  };
  for (const auto& c : cases) {
    Checker checker(metadata.types);
    checker.check(Json::parse(c.text), *c.type, "value");
    EXPECT_EQ(checker.failures.empty(), c.conforms) << c.text;
  }
}

}  // namespace
}  // namespace orv::app
