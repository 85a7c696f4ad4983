// The command metadata and the binding type map it fills: the 57 command descriptions made
// from the command table, and the 60 entries of the records they reach.
#include "app/command_metadata.hpp"

#include "app/binding_shapes.hpp"
#include "app/channel.hpp"
#include "app/typescript_bindings.hpp"
#include "records/curseforge.hpp"
#include "records/modrinth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace orv::app {
namespace {

namespace b = records::binding;
using test::shape;

// The metadata is collected on the first call and kept in a function-local static, so the tests
// share one const object, and the references and views that helpers such as `fields` hand out stay
// valid until the program ends. A test that has to fill a map builds its own b::TypeMap instead.
const CommandMetadata& metadata() {
  static const CommandMetadata m = collect_command_metadata();
  return m;
}

// Arguments keep the order of the description, so a swapped pair changes the text and fails the
// comparison. The separator is written only when `out` already holds something: two arguments give
// "id: string, src_path: string", and a command without arguments gives the empty string that rows
// such as "start_auth" expect.
std::string arguments_of(const CommandDescription& d) {
  std::string out;
  for (const auto& a : d.arguments) {
    if (!out.empty()) out += ", ";
    out += std::string(a.name) + ": " + shape(a.type);
  }
  return out;
}

// The success type stands alone for a SuccessOrError; its error type is checked apart from this
// text, in the table test. The "plain " prefix keeps a command that returns a bare string ("plain
// string") distinct from one that returns a string or an error ("string"). A result holding
// neither alternative makes std::get throw, which fails the test.
std::string result_of(const CommandDescription& d) {
  if (const auto* r = std::get_if<SuccessOrError>(&d.result)) return shape(r->success);
  return "plain " + shape(std::get<PlainResult>(d.result).value);
}

// Rows are matched with the commands by position, not by name, so a command added, removed or
// moved in the table needs the same change at the same place here, and the count below has to
// follow.
TEST(CommandDescriptions, EveryCommandInTableOrder) {
  struct Row {
    std::string_view name;
    std::string arguments;
    std::string result;
  };
  const std::vector<Row> want = {
      {"start_auth", "", "DeviceCodeInfo"},
      {"poll_auth", "device_code: string", "PollAuthResult"},
      {"list_profiles", "", "AuthProfile[]"},
      {"set_active_profile", "profile_id: string", "()"},
      {"logout", "profile_id: string", "()"},
      {"refresh_auth", "profile_id: string", "AuthProfile"},
      {"fetch_skin_head", "uuid: string", "string"},
      {"download_files", "tasks: DownloadTask[], channel: VAMON_CHANNEL<DownloadProgress>", "BatchResult"},
      {"get_version_manifest", "", "VersionManifest"},
      {"install_minecraft_version",
       "version_id: string, instance_dir: string, channel: VAMON_CHANNEL<DownloadProgress>", "VersionJson"},
      {"detect_java_installs", "", "JavaInstall[]"},
      {"download_java_version", "major: u32, channel: VAMON_CHANNEL<DownloadProgress>", "string"},
      {"search_curseforge", "params: CurseForgeSearchParams", "CurseForgeSearchResponse"},
      {"get_curseforge_mod", "mod_id: u64", "CurseForgeMod"},
      {"get_curseforge_files", "mod_id: u64, game_version: string, loader: string", "CurseForgeFile[]"},
      {"install_curseforge_file",
       "instance_id: string, mod_id: u64, file_id: u64, filename: string, download_url: string, "
       "sha1: nullable string, channel: VAMON_CHANNEL<DownloadProgress>",
       "InstalledMod"},
      {"import_curseforge_download", "instance_id: string, mod_id: u64, file_id: u64, filename: string", "bool"},
      {"curseforge_download_url", "slug: string, class_id: u32, file_id: u64", "plain string"},
      {"install_curseforge_modpack",
       "name: string, download_url: string, icon_url: nullable string, project_id: nullable u64, "
       "file_id: nullable u64, channel: VAMON_CHANNEL<DownloadProgress>",
       "Instance"},
      {"get_curseforge_file", "mod_id: u64, file_id: u64", "CurseForgeFile"},
      {"download_curseforge_server_pack",
       "mod_id: u64, server_pack_file_id: u64, dest_path: string, channel: VAMON_CHANNEL<DownloadProgress>", "()"},
      {"strip_client_mods_from_server_pack", "zip_path: string, channel: VAMON_CHANNEL<StripProgress>", "string[]"},
      {"search_modrinth", "params: SearchParams", "SearchResponse"},
      {"get_modrinth_project", "id: string", "ModrinthProject"},
      {"get_modrinth_versions", "project_id: string, loaders: string[], game_versions: string[]",
       "ModrinthVersion[]"},
      {"install_mod",
       "instance_id: string, project_id: string, version_id: string, filename: string, download_url: string, "
       "sha1: string, sha512: string, channel: VAMON_CHANNEL<DownloadProgress>",
       "InstalledMod"},
      {"get_installed_mods", "instance_id: string", "InstalledMod[]"},
      {"uninstall_mod", "mod_id: string", "()"},
      {"check_mod_updates", "instance_id: string", "ModUpdateInfo[]"},
      {"update_mod", "instance_id: string, update: ModUpdateInfo", "InstalledMod"},
      {"get_fabric_loaders", "game_version: string", "LoaderVersion[]"},
      {"get_quilt_loaders", "game_version: string", "LoaderVersion[]"},
      {"get_neoforge_loaders", "game_version: string", "LoaderVersion[]"},
      {"get_forge_loaders", "game_version: string", "LoaderVersion[]"},
      {"install_modpack",
       "name: string, download_url: string, icon_url: nullable string, project_id: nullable string, "
       "version_id: nullable string, channel: VAMON_CHANNEL<DownloadProgress>",
       "Instance"},
      {"check_modpack_update", "instance_id: string", "nullable ModpackUpdateInfo"},
      {"apply_modpack_update",
       "instance_id: string, update: ModpackUpdateInfo, channel: VAMON_CHANNEL<DownloadProgress>", "Instance"},
      {"open_instance_folder", "id: string", "()"},
      {"list_instances", "", "Instance[]"},
      {"get_instance", "id: string", "Instance"},
      {"create_instance", "req: CreateInstanceRequest", "Instance"},
      {"update_instance", "req: UpdateInstanceRequest", "Instance"},
      {"delete_instance", "id: string", "()"},
      {"update_instance_icon", "id: string, src_path: string", "string"},
      {"list_screenshots", "id: string", "string[]"},
      {"duplicate_instance", "id: string", "Instance"},
      {"export_instance", "id: string, dest_path: string, channel: VAMON_CHANNEL<ArchiveProgress>", "()"},
      {"import_instance", "src_path: string, channel: VAMON_CHANNEL<ArchiveProgress>", "Instance"},
      {"list_instance_mods", "id: string", "ModFile[]"},
      {"delete_mod_file", "instance_id: string, filename: string", "()"},
      {"get_data_dir", "", "string"},
      {"open_data_dir", "", "string"},
      {"launch_instance", "request: LaunchRequest, channel: VAMON_CHANNEL<LogLine>", "u32"},
      {"launch_instance_by_id",
       "instance_id: string, install_channel: VAMON_CHANNEL<DownloadProgress>, log_channel: VAMON_CHANNEL<LogLine>",
       "u32"},
      {"kill_instance", "instance_dir: string", "()"},
      {"kill_instance_by_id", "instance_id: string", "()"},
      {"get_running_instances", "", "string[]"},
  };
  const auto& commands = metadata().commands;
  // This must be an ASSERT: the loop indexes `commands` with positions taken from `want`, and a
  // shorter list would be read past its end. The loop by itself would not notice surplus commands
  // after the last row, so the count is what catches them.
  ASSERT_EQ(commands.size(), 57u);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& d = commands[i];
    EXPECT_EQ(d.name, want[i].name) << i;
    EXPECT_EQ(arguments_of(d), want[i].arguments) << d.name;
    EXPECT_EQ(result_of(d), want[i].result) << d.name;
    // One command is synchronous, and it is also the one whose row reads "plain string"; a second
    // synchronous command would need this condition widened.
    EXPECT_EQ(d.asynchronous, d.name != "curseforge_download_url") << d.name;
    EXPECT_FALSE(d.deprecation) << d.name;
    // A plain result has no error type, so the check applies to the other alternative alone.
    // Failures reach the caller as a string in all those commands.
    if (const auto* r = std::get_if<SuccessOrError>(&d.result)) {
      EXPECT_EQ(shape(r->error), "string") << d.name;
    }
  }
}

TEST(CommandDescriptions, DocTexts) {
  // Commands listed here must have an empty doc text. The comparison in the loop works both ways:
  // a listed command that gains a text fails, and so does an unlisted one that loses its text.
  const std::set<std::string_view> undocumented = {
      "search_curseforge", "get_curseforge_mod",   "get_curseforge_files", "install_curseforge_file",
      "search_modrinth",   "get_modrinth_project", "get_modrinth_versions", "get_fabric_loaders",
      "get_quilt_loaders", "get_neoforge_loaders", "get_forge_loaders",     "list_instances",
      "get_instance",      "create_instance",      "update_instance",       "delete_instance",
      "duplicate_instance", "export_instance",     "import_instance"};
  // Counting the empty texts catches what the comparison in the loop cannot: a name left in the
  // set after its command is gone matches nothing there, but leaves the count one short.
  std::size_t empty = 0;
  for (const auto& d : metadata().commands) {
    EXPECT_EQ(d.doc.empty(), undocumented.contains(d.name)) << d.name;
    if (d.doc.empty()) {
      ++empty;
      continue;
    }
    // Every line keeps the blank after the comment marker; an empty comment line stays empty.
    std::size_t start = 0;
    // The bound is `<=` so that a text ending in a newline gets one more round for its empty last
    // line. Where no newline follows, find returns npos and std::min turns that into the text's
    // size, so `start` becomes size + 1 and the loop ends. For " a\n\n b" (size 6) the rounds see
    // " a", "" and " b", with `start` at 0, 3 and 4, then 7.
    while (start <= d.doc.size()) {
      auto end = std::min(d.doc.find('\n', start), d.doc.size());
      std::string_view line = d.doc.substr(start, end - start);
      // The empty test has to come first, since front() and back() on an empty view are undefined.
      EXPECT_TRUE(line.empty() || line.front() == ' ') << d.name << ": " << line;
      EXPECT_TRUE(line.empty() || line.back() != ' ') << d.name << ": " << line;
      start = end + 1;
    }
  }
  EXPECT_EQ(empty, 19u);

  // An unknown name gives an empty view, so the comparisons and searches below fail instead of
  // crashing. Both returns must deduce the same type, which is why the fallback is spelled as an
  // explicit string_view.
  auto doc = [](std::string_view name) {
    for (const auto& d : metadata().commands)
      if (d.name == name) return d.doc;
    return std::string_view{};
  };
  EXPECT_EQ(doc("start_auth"),
            " Step 1: Starts the Microsoft device code flow.\n Returns the info the user needs to sign in (user_code + url).");
  EXPECT_NE(doc("install_modpack").find(" for it.\n\n Flow:\n 1. Download the `.mrpack` archive\n"), std::string::npos);
  EXPECT_NE(doc("install_curseforge_modpack").find(" 2. Parse `manifest.json` \u2014 determine MC version + loader\n"),
            std::string::npos);
  EXPECT_NE(doc("launch_instance_by_id")
                .find(" Emits `\"instance-stopped\"` (payload: instance_id) when the process exits."),
            std::string::npos);
  // The two calls may be paired as begin and end because both return a view of the same stored
  // text; a lookup returning std::string would give iterators into two different temporaries. Two
  // newlines here mean a text of three lines.
  EXPECT_EQ(std::count(doc("fetch_skin_head").begin(), doc("fetch_skin_head").end(), '\n'), 2);
  EXPECT_EQ(std::count(doc("update_instance_icon").begin(), doc("update_instance_icon").end(), '\n'), 1);
}

TEST(CommandDescriptions, InjectedParametersAreNotDescribed) {
  for (const auto& d : metadata().commands) {
    for (const auto& a : d.arguments) {
      EXPECT_NE(a.name, "state") << d.name;
      EXPECT_NE(a.name, "app") << d.name;
    }
  }
  // The row's keys name the parameters, and the bindings' camelCase form of each described
  // name is the key the dispatcher reads.
  for (const auto& row : command_table()) {
    // The inner loop uses one index for both lists, so unequal lengths have to stop the test
    // before it reads `parameters`.
    ASSERT_EQ(row.keys.size(), row.parameters.size()) << row.name;
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      // Checking both directions shows that the two conversions undo each other for the names in
      // the table. A parameter name that does not survive the round trip would leave the bindings
      // sending a key other than the one in the row.
      EXPECT_EQ(snake_case(row.keys[i]), row.parameters[i]);
      EXPECT_EQ(camel_case(row.parameters[i]), row.keys[i]);
    }
  }
  // A capital starts a new word, while a digit does not: "sha512" stays whole, and a name of one
  // lower-case word passes through unchanged.
  EXPECT_EQ(snake_case("serverPackFileId"), "server_pack_file_id");
  EXPECT_EQ(snake_case("sha512"), "sha512");
  EXPECT_EQ(snake_case("req"), "req");
}

// name, kind, fields or variants: the whole map in its order.
TEST(BindingTypeMap, SixtyCompleteEntriesInOrder) {
  // `kind` holds the text built in the loop below: "struct", "external", "untagged", or "internal
  // " followed by the tag's key. `members` counts fields for a struct and variants for an
  // enumeration.
  struct Row {
    std::string_view name;
    std::string_view kind;
    std::size_t members;
  };
  const std::vector<Row> want = {
      {"ArchiveProgress", "struct", 2},       {"ArgValue", "untagged", 2},
      {"Arguments", "struct", 2},             {"AssetIndexRef", "struct", 5},
      {"AuthProfile", "struct", 6},           {"BatchResult", "struct", 2},
      {"CreateInstanceRequest", "struct", 7}, {"CurseForgeAuthor", "struct", 1},
      {"CurseForgeFile", "struct", 12},       {"CurseForgeHash", "struct", 2},
      {"CurseForgeLatestFileIndex", "struct", 6}, {"CurseForgeLogo", "struct", 2},
      {"CurseForgeMod", "struct", 11},        {"CurseForgeSearchParams", "struct", 7},
      {"CurseForgeSearchResponse", "struct", 2}, {"DeviceCodeInfo", "struct", 6},
      {"DownloadProgress", "struct", 5},      {"DownloadStatus", "internal status", 6},
      {"DownloadTask", "struct", 5},          {"FailedDownload", "struct", 2},
      {"FileDownload", "struct", 3},          {"GameArg", "untagged", 2},
      {"InstalledMod", "struct", 8},          {"Instance", "struct", 20},
      {"JavaInstall", "struct", 4},           {"JavaVersion", "struct", 2},
      {"LatestVersions", "struct", 2},        {"LaunchRequest", "struct", 6},
      {"Library", "struct", 5},               {"LibraryArtifact", "struct", 4},
      {"LibraryDownloads", "struct", 2},      {"LibraryRule", "struct", 3},
      {"LoaderVersion", "struct", 2},         {"LogLine", "struct", 2},
      {"LogSource", "external", 2},           {"ModFile", "struct", 3},
      {"ModUpdateInfo", "struct", 10},        {"ModpackUpdateInfo", "struct", 7},
      {"ModrinthDependency", "struct", 4},    {"ModrinthFile", "struct", 5},
      {"ModrinthGalleryImage", "struct", 6},  {"ModrinthHashes", "struct", 2},
      {"ModrinthLicense", "struct", 3},       {"ModrinthProject", "struct", 27},
      {"ModrinthVersion", "struct", 13},      {"OsConstraint", "struct", 3},
      {"PollAuthResult", "internal status", 3}, {"RuleAction", "external", 2},
      {"RuleFeatures", "struct", 6},          {"SearchHit", "struct", 18},
      {"SearchParams", "struct", 8},          {"SearchResponse", "struct", 4},
      {"StripProgress", "struct", 3},         {"UpdateInstanceRequest", "struct", 14},
      {"VAMON_CHANNEL", "struct", 0},         {"VersionDownloads", "struct", 2},
      {"VersionEntry", "struct", 4},          {"VersionJson", "struct", 9},
      {"VersionManifest", "struct", 2},       {"VersionType", "external", 4},
  };
  const auto& map = metadata().types;
  // The loop reads `want[i]` without a bound of its own, so the size has to be settled first. The
  // expected order is by character code, with capitals before lower case: "ModUpdateInfo" precedes
  // "ModpackUpdateInfo" because 'U' sorts before 'p', and "VAMON_CHANNEL" precedes
  // "VersionDownloads".
  ASSERT_EQ(map.size(), 60u);
  std::size_t i = 0;
  for (const auto& [key, entry] : map) {
    // A key can be in the map with nothing filled in behind it, so the slot is tested before it is
    // dereferenced. The key is then expected three times over: in the map, in the entry and in the
    // entry's definition.
    ASSERT_TRUE(entry) << key.name << " is empty";
    EXPECT_EQ(key.name, want[i].name);
    EXPECT_EQ(entry->key, key);
    EXPECT_EQ(entry->name, key.name);
    EXPECT_FALSE(entry->deprecation);
    if (const auto* s = std::get_if<b::StructDescription>(&entry->definition)) {
      EXPECT_EQ(want[i].kind, "struct") << key.name;
      EXPECT_EQ(s->fields.size(), want[i].members) << key.name;
      EXPECT_EQ(s->key, key);
    } else {
      // Whatever is not a struct has to be an enumeration here, or std::get throws. Any tagging
      // other than external or untagged is printed as internal together with its tag, so
      // DownloadStatus, tagged by the key "status", gives "internal status".
      const auto& e = std::get<b::EnumDescription>(entry->definition);
      std::string kind = e.tagging.kind == b::EnumTagging::Kind::external   ? "external"
                         : e.tagging.kind == b::EnumTagging::Kind::untagged ? "untagged"
                                                                            : "internal " + std::string(e.tagging.tag);
      EXPECT_EQ(kind, want[i].kind) << key.name;
      EXPECT_EQ(e.variants.size(), want[i].members) << key.name;
      EXPECT_EQ(e.key, key);
    }
    // The place recorded with an entry is a path relative to the source tree, and it has to lie in
    // one of these three folders. A type declared elsewhere that finds its way into the bindings
    // fails here.
    const bool ours = entry->place.file.starts_with("src/records/") || entry->place.file.starts_with("src/core/") ||
                      entry->place.file.starts_with("src/app/");
    EXPECT_TRUE(ours) << key.name << " at " << entry->place.file;
    ++i;
  }

  // The channel has no fields, as its row above says, so its one generic parameter is all there is
  // to check in its definition.
  const auto& channel = std::get<b::StructDescription>(map.entry("VAMON_CHANNEL")->definition);
  EXPECT_EQ(channel.generics, (std::vector<std::string_view>{"TSend"}));
}

// Every reference names an entry by that entry's own key, and carries no generic arguments
// but the channel's one.
void check_references(const b::TypeDescription& d, const b::TypeMap& map, std::string_view where) {
  // The walk unwraps nullables, lists, map values and generic arguments until it reaches a leaf:
  // "nullable LibraryRule[]" goes through Nullable and List to the reference. It does not step
  // from a reference into the entry's own fields, so types that refer to each other cannot make it
  // run forever; the caller visits the entries one by one.
  if (const auto* r = d.as<b::NamedReference>()) {
    const auto* slot = map.find(r->key);
    // The slot has to exist and be filled, because the next line dereferences both levels. A
    // failing ASSERT returns from this call alone, so the caller goes on with its other types. It
    // also requires the function to return void.
    ASSERT_TRUE(slot && *slot) << where << ": " << r->name;
    EXPECT_EQ((*slot)->name, r->name) << where;
    EXPECT_EQ(r->generics.size(), r->name == "VAMON_CHANNEL" ? 1u : 0u) << where;
    for (const auto& g : r->generics) {
      EXPECT_EQ(g.parameter, "TSend");
      check_references(*g.type, map, where);
    }
  } else if (const auto* n = d.as<b::Nullable>()) {
    check_references(*n->inner, map, where);
  } else if (const auto* l = d.as<b::List>()) {
    // Lists are expected to be plain arrays, with neither a fixed length nor a uniqueness mark.
    EXPECT_FALSE(l->length);
    EXPECT_FALSE(l->unique);
    check_references(*l->item, map, where);
  } else if (const auto* m = d.as<b::Map>()) {
    // Keys are pinned to strings and not walked any further; only the value type can lead to
    // another entry.
    EXPECT_EQ(shape(*m->key), "string") << where;
    check_references(*m->value, map, where);
  } else {
    // What is left must be a leaf. A struct or enumeration written inline, in place of a reference
    // to its entry, ends up here and fails. The elements of a tuple are not walked.
    EXPECT_TRUE(d.as<b::Primitive>() || d.as<b::Tuple>()) << where << ": a definition outside the map";
  }
}

// Shared by struct entries and by variants with fields, so both are held to the same rules. The
// type pointer is dereferenced unconditionally: a field description without a type breaks this
// walk.
void check_fields(const std::vector<b::FieldDescription>& fields, const b::TypeMap& map, std::string_view where) {
  for (const auto& f : fields) {
    EXPECT_FALSE(f.flatten);
    EXPECT_FALSE(f.deprecation);
    check_references(*f.type, map, where);
  }
}

// Two passes cover the graph: first the argument and result types of the commands, then the fields
// inside the map's own entries. Together they reach references that no command mentions directly.
TEST(BindingTypeMap, ReferencesCarryTheEntriesKeys) {
  const auto& map = metadata().types;
  for (const auto& d : metadata().commands) {
    for (const auto& a : d.arguments) check_references(a.type, map, d.name);
    // The two result alternatives name their type differently. The requires test picks the member
    // at compile time, and since the lambda is generic, the branch not taken is never compiled for
    // that alternative. The error type of a SuccessOrError is not walked here.
    std::visit([&](const auto& r) {
      if constexpr (requires { r.success; }) {
        check_references(r.success, map, d.name);
      } else {
        check_references(r.value, map, d.name);
      }
    }, d.result);
  }
  for (const auto& [key, entry] : map) {
    if (const auto* s = std::get_if<b::StructDescription>(&entry->definition)) {
      check_fields(s->fields, map, key.name);
    } else {
      for (const auto& v : std::get<b::EnumDescription>(entry->definition).variants) {
        EXPECT_TRUE(v.doc.empty());
        EXPECT_FALSE(v.skip);
        // A variant without fields matches neither of these two tests and has no references to
        // check.
        if (const auto* u = std::get_if<b::UnnamedFields>(&v.fields)) check_fields(u->fields, map, key.name);
        if (const auto* n = std::get_if<b::NamedFields>(&v.fields)) {
          EXPECT_FALSE(n->tag);
          check_fields(n->fields, map, key.name);
        }
      }
    }
  }
}

TEST(BindingTypeMap, TheSameWhateverTheCommandOrderAndHowOften) {
  // The reverse iterators give a copy of the table from last to first, so types shared by several
  // commands are entered from a different command than in the usual order.
  std::vector<CommandEntry> reversed(command_table().rbegin(), command_table().rend());
  b::TypeMap map;
  collect_command_types(map, reversed);
  // The second iterator below is advanced without a check against its own end, so the sizes have
  // to agree before the walk.
  ASSERT_EQ(map.size(), metadata().types.size());
  auto a = map.begin();
  for (auto it = metadata().types.begin(); it != metadata().types.end(); ++it, ++a) {
    EXPECT_EQ(a->first, it->first);
    // The slots are compared whole, not just their keys, so an entry whose content depended on
    // which command reached it first would fail.
    EXPECT_EQ(a->second, it->second) << it->first.name;
  }
  // Collecting into a map that is already full must leave the number of entries as it was.
  collect_command_types(map);
  EXPECT_EQ(map.size(), 60u);

  // Each case describes one type in a map of its own. `entered` lists the names in the map's
  // order, not in the order they were reached, so ModrinthProject comes last although the
  // description starts from it.
  struct Case {
    b::TypeDescription (*describe)(b::TypeMap&);
    std::vector<std::string_view> entered;
  } cases[] = {
      {&b::describe<records::ModrinthProject>, {"ModrinthGalleryImage", "ModrinthLicense", "ModrinthProject"}},
      {&b::describe<records::ModrinthVersion>,
       {"ModrinthDependency", "ModrinthFile", "ModrinthHashes", "ModrinthVersion"}},
      {&b::describe<Channel<records::DownloadProgress>>, {"DownloadProgress", "DownloadStatus", "VAMON_CHANNEL"}},
      {&b::describe<records::BatchResult>, {"BatchResult", "FailedDownload"}},
      {&b::describe<records::CurseForgeSearchResponse>,
       {"CurseForgeAuthor", "CurseForgeLatestFileIndex", "CurseForgeLogo", "CurseForgeMod",
        "CurseForgeSearchResponse"}},
  };
  for (const auto& c : cases) {
    b::TypeMap fresh;
    // Describing the root also enters what it reaches, at any depth: the channel brings in
    // DownloadProgress, whose `status` field brings in DownloadStatus. The repeat below must give
    // an equal description and leave the map's size unchanged.
    const b::TypeDescription first = c.describe(fresh);
    std::vector<std::string_view> names;
    for (const auto& [key, entry] : fresh) names.push_back(key.name);
    EXPECT_EQ(names, c.entered) << shape(first);
    EXPECT_EQ(c.describe(fresh), first);
    EXPECT_EQ(fresh.size(), c.entered.size());
  }
}

// Meant for struct entries: std::get throws for an enumeration, such as LogSource. The reference
// points into the shared metadata, so callers may keep it.
const std::vector<b::FieldDescription>& fields(std::string_view type) {
  return std::get<b::StructDescription>(metadata().types.entry(type)->definition).fields;
}

// "name: shape", with " (optional)" where the key may be missing.
std::vector<std::string> field_lines(std::string_view type) {
  std::vector<std::string> out;
  // Each field is expected to have a name, as the pointer-like access reads it without a test. A
  // key that may be missing and whose value may be null carries both marks, as in "url: nullable
  // string (optional)".
  for (const auto& f : fields(type))
    out.push_back(std::string(*f.name) + ": " + shape(*f.type) + (f.optional ? " (optional)" : ""));
  return out;
}

TEST(BindingTypeMap, FieldKindsWhereTheRecordsDiffer) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(field_lines("Library"), (Lines{"name: string", "downloads: nullable LibraryDownloads",
                                           "rules: nullable LibraryRule[]", "natives: nullable map<string, string>",
                                           "url: nullable string (optional)"}));
  EXPECT_EQ(field_lines("OsConstraint"), (Lines{"name: nullable string", "arch: nullable string",
                                                "version: nullable string"}));
  // With no fields this loop would pass without checking anything; the entry's count of 6 in the
  // map test rules that out.
  for (const auto& line : field_lines("RuleFeatures")) EXPECT_TRUE(line.ends_with(": bool (optional)")) << line;
  EXPECT_EQ(field_lines("LoaderVersion"), (Lines{"version: string", "stable: bool (optional)"}));
  EXPECT_EQ(field_lines("BatchResult"), (Lines{"successes: usize", "failures: FailedDownload[]"}));
  EXPECT_EQ(field_lines("ModrinthHashes"), (Lines{"sha512: string", "sha1: string"}));
  EXPECT_EQ(field_lines("DownloadProgress"), (Lines{"url: string", "dest: string", "status: DownloadStatus",
                                                    "downloaded: u64", "total: nullable u64"}));
  // The numbers are zero-based positions in the record, so [17] is the last of SearchHit's 18
  // fields. Inserting or moving a field shifts them.
  EXPECT_EQ(field_lines("ModrinthGalleryImage")[5], "ordering: i64");
  EXPECT_EQ(field_lines("SearchHit")[15], "gallery: string[] (optional)");
  EXPECT_EQ(field_lines("SearchHit")[17], "color: nullable i32");
  EXPECT_EQ(field_lines("ModrinthProject")[23], "gallery: ModrinthGalleryImage[] (optional)");

  // Optional keys: exactly these, in the version, instance, command and catalogue records.
  const std::set<std::string> optional_fields = {
      "Library.url", "LoaderVersion.stable", "SearchParams.loaders", "SearchParams.gameVersions",
      "SearchParams.categories", "CurseForgeMod.latestFilesIndexes", "CurseForgeFile.gameVersions",
      "CurseForgeFile.hashes", "SearchHit.categories", "SearchHit.displayCategories", "SearchHit.versions",
      "SearchHit.gallery", "ModrinthProject.categories", "ModrinthProject.additionalCategories",
      "ModrinthProject.gameVersions", "ModrinthProject.loaders", "ModrinthProject.versions",
      "ModrinthProject.gallery", "ModrinthVersion.gameVersions", "ModrinthVersion.loaders",
      "ModrinthVersion.featured", "ModrinthVersion.downloads", "ModrinthVersion.files",
      "ModrinthVersion.dependencies", "RuleFeatures.is_demo_user", "RuleFeatures.has_custom_resolution",
      "RuleFeatures.is_quick_play_enabled", "RuleFeatures.is_quick_play_singleplayer",
      "RuleFeatures.is_quick_play_multiplayer", "RuleFeatures.is_quick_play_realms"};
  // Gathering the optional fields and comparing the two sets at the end catches a field that
  // became optional as well as one that stopped being so. Enumerations are passed over, so fields
  // inside variants are not part of this list.
  std::set<std::string> found;
  for (const auto& [key, entry] : metadata().types) {
    const auto* s = std::get_if<b::StructDescription>(&entry->definition);
    if (!s) continue;
    for (const auto& f : s->fields) {
      if (f.optional) found.insert(std::string(key.name) + "." + std::string(*f.name));
      // No field is both optional and nullable but the library's url.
      if (f.optional && f.type->as<b::Nullable>()) {
        EXPECT_EQ(std::string(key.name) + "." + std::string(*f.name), "Library.url");
      }
    }
  }
  EXPECT_EQ(found, optional_fields);

  // These rows pin fields that look alike but differ between records. Memory limits are i64 in
  // Instance and u32 in LaunchRequest, `icon` is nullable when an instance is created but not when
  // it is updated, and the Java override is nullable in Instance but a plain string in
  // LaunchRequest.
  struct Kind {
    std::string_view type;
    std::size_t field;
    std::string_view want;
  } kinds[] = {
      {"Instance", 5, "memoryMinMb: i64"},          {"Instance", 6, "memoryMaxMb: i64"},
      {"CreateInstanceRequest", 4, "memoryMinMb: i64"}, {"UpdateInstanceRequest", 6, "memoryMaxMb: i64"},
      {"LaunchRequest", 3, "minMemoryMb: u32"},     {"LaunchRequest", 4, "maxMemoryMb: u32"},
      {"CreateInstanceRequest", 6, "icon: nullable string"}, {"UpdateInstanceRequest", 12, "icon: string"},
      {"Instance", 12, "icon: string"},             {"LaunchRequest", 5, "javaPathOverride: string"},
      {"Instance", 11, "javaOverride: nullable string"}, {"ModrinthVersion", 4, "changelog: nullable string"},
      {"CurseForgeMod", 5, "logo: nullable CurseForgeLogo"}, {"CurseForgeMod", 7, "allowModDistribution: nullable bool"},
      {"CurseForgeMod", 8, "classId: nullable u32"}, {"AuthProfile", 3, "avatarUrl: string"},
      {"AuthProfile", 5, "expiresAt: string"},      {"VersionJson", 6, "javaVersion: nullable JavaVersion"},
      {"LogLine", 0, "source: LogSource"},
  };
  // at() throws when a record has become shorter than the row expects, so the test fails there
  // without reading past the end.
  for (const auto& k : kinds) EXPECT_EQ(field_lines(k.type).at(k.field), k.want) << k.type;
}

TEST(BindingTypeMap, EnumerationsAndDocTexts) {
  // Renders a variant by its form: a bare name such as "queued", the first unnamed field in
  // brackets as in "Plain(string)", or the named fields in braces, separated by blanks without
  // commas, as in "Conditional { rules: LibraryRule[] value: ArgValue }".
  auto variants = [](std::string_view type) {
    std::vector<std::string> out;
    for (const auto& v : std::get<b::EnumDescription>(metadata().types.entry(type)->definition).variants) {
      std::string line(v.name);
      if (const auto* u = std::get_if<b::UnnamedFields>(&v.fields)) line += "(" + shape(*u->fields.at(0).type) + ")";
      if (const auto* n = std::get_if<b::NamedFields>(&v.fields)) {
        line += " {";
        for (const auto& f : n->fields) line += " " + std::string(*f.name) + ": " + shape(*f.type);
        line += " }";
      }
      out.push_back(line);
    }
    return out;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(variants("VersionType"), (Lines{"release", "snapshot", "old_beta", "old_alpha"}));
  EXPECT_EQ(variants("RuleAction"), (Lines{"allow", "disallow"}));
  EXPECT_EQ(variants("LogSource"), (Lines{"stdout", "stderr"}));
  EXPECT_EQ(variants("GameArg"), (Lines{"Plain(string)", "Conditional { rules: LibraryRule[] value: ArgValue }"}));
  EXPECT_EQ(variants("ArgValue"), (Lines{"Single(string)", "Multiple(string[])"}));
  EXPECT_EQ(variants("DownloadStatus"),
            (Lines{"queued", "downloading", "verifying", "complete", "failed { reason: string }", "skipped"}));
  EXPECT_EQ(variants("PollAuthResult"),
            (Lines{"pending", "complete { profile: AuthProfile }", "error { message: string }"}));

  const auto& map = metadata().types;
  // Doc texts of types and fields follow the same form as those of the commands: a blank stays in
  // front of the text, lines are joined by a newline, and a type without a comment has the empty
  // text, as Instance shows.
  EXPECT_EQ(map.entry("ArchiveProgress")->doc, " Progress event for ZIP archive operations (export / import).");
  EXPECT_EQ(map.entry("AuthProfile")->doc, " Stored profile \u2014 safe to pass to frontend (no tokens)");
  EXPECT_EQ(map.entry("LoaderVersion")->doc,
            " A loader version entry returned to the frontend.\n"
            " `stable` defaults to `true` \u2014 Quilt's API omits the field entirely.");
  EXPECT_EQ(map.entry("PollAuthResult")->doc, " Result of a single poll attempt");
  EXPECT_EQ(map.entry("Instance")->doc, "");
  EXPECT_EQ(fields("ModUpdateInfo")[3].doc, " DB installed_mods.id \u2014 None for untracked mods");
  EXPECT_EQ(fields("ModUpdateInfo")[1].doc, " \"modrinth\" or \"curseforge\"");
  EXPECT_EQ(fields("ModFile")[1].doc, " \"modrinth\", \"curseforge\", or \"local\"");
  EXPECT_EQ(fields("CurseForgeMod")[7].doc,
            " `None` means the author hasn't set a preference \u2014 treat as blocked to be safe.");
  EXPECT_EQ(fields("VersionJson")[7].doc, " New argument format (1.13+)");
  EXPECT_EQ(fields("SearchParams")[1].doc, " \"mod\" | \"modpack\" | \"resourcepack\" | \"shader\"");
  // The text is checked by its beginning and its end, leaving the address between them unchecked.
  // The view stays valid because it points into the shared metadata.
  const std::string_view url_doc = fields("Library")[4].doc;
  EXPECT_TRUE(url_doc.starts_with(" Old-format Maven base URL (e.g. `\"")) << url_doc;
  EXPECT_TRUE(url_doc.ends_with("\"`).\n Absent in modern version JSONs; preserved when loading pre-1.14 Forge JSONs."))
      << url_doc;
}

}  // namespace
}  // namespace orv::app
