/*
 * Checks how a child version file is laid over the parent it inherits from. The Merge tests hand
 * both sides straight to merge_inherited_version, with small made-up libraries for the rules and
 * recorded Fabric and Forge files for realistic sizes. The LoadVersion tests write files below a
 * data folder and let load_version_json follow inheritsFrom from the requested id up to a file
 * without a parent. Results are compared by value, failures by the text of the Error.
 */
#include "base/error.hpp"
#include "core/version/inherit.hpp"
#include "core/version/version_io.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace orv::core::version {
namespace {

using orv::test::test_data;

std::vector<std::string> names(const std::vector<Library>& libs) {
  std::vector<std::string> out;
  for (const auto& l : libs) out.push_back(l.name);
  return out;
}

std::vector<Library> libs(std::initializer_list<const char*> names) {
  std::vector<Library> out;
  for (const char* n : names) out.push_back(Library{n, {}, {}, {}, {}});
  return out;
}

VersionJson parent_with(std::vector<Library> libraries) {
  VersionJson v = parse_version_json(test_data("mojang/versions/1.13.json"));
  v.libraries = std::move(libraries);
  return v;
}

// A child's list goes first, and a parent entry drops out when its first two colon-separated parts
// equal those of a child entry. So child a:b:2 removes both a:b:1 and a:b:1:natives-windows, while
// c:d:1 stays behind it. The child's own repeats are kept, as x:y:1 shows, and a missing second
// part equals an empty one: "plain:" replaces "plain".
TEST(MergeLibraries, Table) {
  struct Case {
    std::vector<Library> parent;
    // No list and an empty list differ. Both keep a:b:1 and c:d:1, but without a child list the
    // log4j rule is skipped too, so the last row keeps both log4j entries.
    std::optional<std::vector<Library>> child;
    // Once the child has a list, a log4j-slf4j2-impl entry from either side removes
    // log4j-slf4j-impl entries that carry a version, whatever their group and even from the child:
    // h:log4j-slf4j-impl:3 goes although the other artifact is in group g. The entry
    // x:log4j-slf4j-impl has no version part and stays.
    std::vector<std::string> want;
  } cases[] = {
      {libs({"a:b:1", "c:d:1"}), std::nullopt, {"a:b:1", "c:d:1"}},
      {libs({"a:b:1", "c:d:1"}), libs({}), {"a:b:1", "c:d:1"}},
      {libs({"a:b:1", "a:b:1:natives-windows", "c:d:1"}), libs({"a:b:2"}), {"a:b:2", "c:d:1"}},
      {libs({"a:b:1"}), libs({"plain", "x:y:1", "x:y:1"}), {"plain", "x:y:1", "x:y:1", "a:b:1"}},
      {libs({"plain", "a:b:1"}), libs({"plain:"}), {"plain:", "a:b:1"}},
      {libs({"g:log4j-slf4j-impl:1", "g:keep:1"}), libs({"g:log4j-slf4j2-impl:2", "h:log4j-slf4j-impl:3"}),
       {"g:log4j-slf4j2-impl:2", "g:keep:1"}},
      {libs({"g:log4j-slf4j2-impl:2", "g:log4j-slf4j-impl:1", "x:log4j-slf4j-impl"}), libs({"c:d:1"}),
       {"c:d:1", "g:log4j-slf4j2-impl:2", "x:log4j-slf4j-impl"}},
      {libs({"g:log4j-slf4j-impl:1"}), libs({"c:d:1"}), {"c:d:1", "g:log4j-slf4j-impl:1"}},
      {libs({"g:log4j-slf4j2-impl:2", "g:log4j-slf4j-impl:1"}), std::nullopt,
       {"g:log4j-slf4j2-impl:2", "g:log4j-slf4j-impl:1"}},
  };
  for (auto& c : cases) {
    PartialVersionJson child;
    child.id = "child";
    child.libraries = c.child;
    EXPECT_EQ(names(merge_inherited_version(parent_with(c.parent), child).libraries), c.want);
  }
}

TEST(MergeFields, ChildReplacesWholeValues) {
  VersionJson parent = parse_version_json(test_data("mojang/versions/1.12.2.json"));
  PartialVersionJson child = parse_partial_version_json(
      R"({"id":"kid","mainClass":"K","javaVersion":{"component":"c","majorVersion":17},
          "arguments":{"game":["C"],"jvm":["Y"]}})");
  VersionJson merged = merge_inherited_version(parent, child);
  EXPECT_EQ(merged.id, "kid");
  EXPECT_EQ(merged.main_class, "K");
  EXPECT_EQ(merged.type, parent.type);
  EXPECT_EQ(merged.asset_index, parent.asset_index);
  EXPECT_EQ(merged.java_version, (JavaVersion{"c", 17}));
  EXPECT_EQ(merged.minecraft_arguments, parent.minecraft_arguments);  // both forms kept
  EXPECT_EQ(merged.arguments, child.arguments);
  EXPECT_EQ(merged.libraries, parent.libraries);

  // With argument blocks on both sides the two lists join in opposite orders: game puts the parent
  // first, giving A, B, C, while jvm puts the child first, giving Y, X.
  parent.arguments = Arguments{{GameArg{"A"}, GameArg{"B"}}, {GameArg{"X"}}};
  merged = merge_inherited_version(parent, child);
  EXPECT_EQ(merged.arguments->game, (std::vector<GameArg>{"A", "B", "C"}));
  EXPECT_EQ(merged.arguments->jvm, (std::vector<GameArg>{"Y", "X"}));
}

TEST(MergeRealPairs, FabricOver1201) {
  VersionJson parent = parse_version_json(test_data("mojang/versions/1.20.1.json"));
  std::string text = test_data("loaders/fabric/profile_fabric-loader-0.14.21-1.20.1.json");
  EXPECT_EQ(parse_version_probe(text).inherits_from, "1.20.1");
  PartialVersionJson child = parse_partial_version_json(text);
  VersionJson merged = merge_inherited_version(parent, child);

  EXPECT_EQ(merged.id, "fabric-loader-0.14.21-1.20.1");
  EXPECT_EQ(merged.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(merged.downloads, parent.downloads);
  // The profile brings 11 libraries, so index 11 must be the parent's first. The plain sum shows
  // that no parent library was replaced.
  ASSERT_EQ(merged.libraries.size(), child.libraries->size() + parent.libraries.size());
  EXPECT_EQ(merged.libraries.front().name, "net.fabricmc:tiny-mappings-parser:0.3.0+build.17");
  EXPECT_EQ(merged.libraries[10].name, "net.fabricmc:fabric-loader:0.14.21");
  EXPECT_EQ(merged.libraries[10].url, "https://maven.fabricmc.net/");
  EXPECT_EQ(merged.libraries[11], parent.libraries.front());
  EXPECT_EQ(merged.libraries.back(), parent.libraries.back());
  // The parent holds log4j-slf4j2-impl but no log4j-slf4j-impl: nothing dropped.
  EXPECT_EQ(merged.arguments->game, parent.arguments->game);
  ASSERT_EQ(merged.arguments->jvm.size(), parent.arguments->jvm.size() + 1);
  EXPECT_EQ(merged.arguments->jvm.front(), GameArg{"-DFabricMcEmu= net.minecraft.client.main.Main "});
  EXPECT_EQ(merged.arguments->jvm.back(), GameArg{"${classpath}"});

  VersionJson again = parse_version_json(version_json_to_pretty_string(merged));
  EXPECT_EQ(again, merged);
}

TEST(MergeRealPairs, ForgeOver113) {
  std::string text = test_data("loaders/forge/installer-testdata_version_1.13-pre.json");
  // This early Forge file carries game arguments only; an argument block needs both lists.
  try {
    parse_partial_version_json(text);
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("missing field `jvm` at line ")) << e.what();
  }
  auto at = text.find("\"arguments\": {");
  ASSERT_NE(at, std::string::npos);
  // The searched text is 14 characters long, so the list lands right after the opening brace. It
  // ends in a comma because the game list follows in the same object.
  text.insert(at + 14, "\"jvm\": [\"-Dforge\"],");

  VersionJson parent = parse_version_json(test_data("mojang/versions/1.13.json"));
  PartialVersionJson child = parse_partial_version_json(text);
  VersionJson merged = merge_inherited_version(parent, child);
  EXPECT_EQ(merged.id, "1.13-forge-14.23.2.0");
  EXPECT_EQ(merged.main_class, "cpw.mods.modlauncher.Launcher");
  ASSERT_EQ(merged.libraries.size(), 15u + parent.libraries.size());
  EXPECT_EQ(merged.libraries.front().name, "net.minecraftforge:forge:1.13-14.23.2.0-1.13-pre");
  EXPECT_EQ(merged.libraries[14].name, "java3d:vecmath:1.5.2");
  EXPECT_EQ(merged.libraries[15], parent.libraries.front());
  const auto& game = merged.arguments->game;
  ASSERT_EQ(game.size(), parent.arguments->game.size() + child.arguments->game.size());
  EXPECT_EQ(game.front(), parent.arguments->game.front());
  EXPECT_EQ(game.back(), GameArg{"fmlclient"});
  EXPECT_EQ(merged.arguments->jvm.front(), GameArg{"-Dforge"});
  EXPECT_EQ(merged.arguments->jvm.back(), parent.arguments->jvm.back());
}

class LoadVersion : public orv::test::DataDirTest {
 protected:
  void put(const std::string& id, const std::string& text) {
    dir_.write("versions/" + id + "/" + id + ".json", text);
  }
  // Writes a child whose game argument is its own id, so the merged list shows the order in which
  // the levels were applied. The jvm list is empty but present, because an arguments block without
  // it does not parse.
  void put_child(const std::string& id, const std::string& parent) {
    put(id, R"({"id":")" + id + R"(","inheritsFrom":")" + parent + R"(","arguments":{"game":[")" + id +
                R"("],"jvm":[]}})");
  }
  // Gives "ok" when the load succeeds, so an unexpected success shows up as a text difference.
  std::string error_of(std::string_view id) {
    try {
      load_version_json(data_dir(), id);
      return "ok";
    } catch (const Error& e) {
      return e.what();
    }
  }
};

TEST_F(LoadVersion, Chains) {
  put("1.20.1", test_data("mojang/versions/1.20.1.json"));
  put("fabric", test_data("loaders/fabric/profile_fabric-loader-0.14.21-1.20.1.json"));
  put("modpack", R"({"id":"modpack","inheritsFrom":"fabric","libraries":[{"name":"m:p:1"}]})");
  put("nullparent", R"({"id":"nullparent","inheritsFrom":null,"type":"release","mainClass":"M",
    "assetIndex":{"id":"1","sha1":"s","size":1,"url":"u"},"downloads":{"client":{"sha1":"c","size":2,"url":"cu"}},
    "libraries":[]})");

  VersionJson vanilla = load_version_json(data_dir(), "1.20.1");
  EXPECT_EQ(vanilla, parse_version_json(test_data("mojang/versions/1.20.1.json")));
  EXPECT_EQ(load_version_json(data_dir(), "nullparent").id, "nullparent");

  VersionJson three = load_version_json(data_dir(), "modpack");
  EXPECT_EQ(three.id, "modpack");
  EXPECT_EQ(three.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(three.libraries.front().name, "m:p:1");
  EXPECT_EQ(three.libraries[1].name, "net.fabricmc:tiny-mappings-parser:0.3.0+build.17");
  EXPECT_EQ(three.libraries.size(), 1u + 11u + vanilla.libraries.size());
}

TEST_F(LoadVersion, Errors) {
  put_child("orphan", "missing-parent");
  put("broken", R"({"id":"broken","type":"release"})");
  // Lacks an id and inherits from a file that is incomplete too. The message expected below is
  // about id, so the child is reported ahead of its parent's missing mainClass.
  put("badchild", R"({"inheritsFrom":"broken"})");
  put_child("a", "b");
  put_child("b", "a");
  put_child("self", "self");
  put_child("escape", "../../outside");
  // The byte e9 followed by a quote is not valid UTF-8. Such a file counts as not found, not as a
  // JSON error.
  dir_.write("versions/latin1/latin1.json", "{\"id\":\"\xe9\"}");
  EXPECT_EQ(error_of("nothing"), "Version not found: nothing");
  EXPECT_EQ(error_of("orphan"), "Version not found: missing-parent");
  EXPECT_EQ(error_of("../x"), "Version not found: ../x");
  EXPECT_EQ(error_of("a\\..\\..\\x"), "Version not found: a\\..\\..\\x");
  EXPECT_EQ(error_of(""), "Version not found: ");
  EXPECT_EQ(error_of("escape"), "Version not found: ../../outside");
  EXPECT_EQ(error_of("latin1"), "Version not found: latin1");
  // Column 32 is the closing brace, the last of the text's 32 characters: a missing field is
  // noticed when the object ends.
  EXPECT_EQ(error_of("broken"), "JSON error: missing field `mainClass` at line 1 column 32");
  EXPECT_EQ(error_of("badchild"), "JSON error: missing field `id` at line 1 column 25");
  EXPECT_EQ(error_of("a"), "Version inheritance loops: a -> b -> a");
  EXPECT_EQ(error_of("self"), "Version inheritance loops: self -> self");
}

TEST_F(LoadVersion, DepthLimit) {
  put("base", test_data("mojang/versions/1.13.json"));
  // level0 inherits from level1 ... level<n-1> from base: n steps.
  auto chain = [&](const std::string& prefix, int steps) {
    // With prefix p and 2 steps this writes p0 with parent p1, and p1 with parent base.
    for (int i = 0; i < steps; ++i)
      put_child(prefix + std::to_string(i), i + 1 < steps ? prefix + std::to_string(i + 1) : "base");
    return prefix + "0";
  };
  // A chain of exactly the limit must load and one step more must fail, which pins the boundary
  // from both sides. Separate prefixes keep the two chains' files apart.
  std::string ok = chain("ok", kMaxInheritanceDepth);
  VersionJson v = load_version_json(data_dir(), ok);
  EXPECT_EQ(v.id, "ok0");
  // Game arguments: the base's, then the farthest child's, ..., the nearest child's last.
  EXPECT_EQ(v.arguments->game.back(), GameArg{"ok0"});

  std::string deep = chain("deep", kMaxInheritanceDepth + 1);
  EXPECT_TRUE(error_of(deep).starts_with("Version inheritance is deeper than 16 levels: deep0 -> deep1 -> "))
      << error_of(deep);
}

}  // namespace
}  // namespace orv::core::version
