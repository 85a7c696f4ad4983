/*
 * Checks how the game's assets are laid out for versions that cannot read the shared object store.
 * An asset index maps names to hashes, and its flags decide the result: a virtual index becomes a
 * tree of links, one mapped to resources is copied into the game folder, and any other index uses
 * the store as it is. prepare_game_assets returns the folder the game should be pointed at. The
 * fixture writes an index with its objects, and inode numbers tell a link from a copy.
 */
#include "core/launch/assets.hpp"

#include "base/fs.hpp"
#include "support/error_of.hpp"
#include "support/game_mirror.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace orv::core::launch {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// Two paths with the same inode number on one file system are the same file, which is how a hard
// link is recognised. A symbolic link would show a number of its own, because lstat does not
// follow it. An unreadable path gives 0.
ino_t inode(const stdfs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class GameAssets : public test::DataDirTest {
 protected:
  // An index with `flags` over objects stored in assets/objects (those named in
  // `missing` are not stored).
  void install_index(const std::string& id, json flags, const std::map<std::string, std::string>& objects,
                     const std::set<std::string>& missing = {}) {
    json index = std::move(flags);
    index["objects"] = json::object();
    for (const auto& [name, content] : objects) {
      const std::string hash = test::sha1_hex(content);
      index["objects"][name] = {{"hash", hash}, {"size", content.size()}};
      // An object is stored under the first two digits of its hash and then the full hash. One
      // named in missing stays listed in the index, which is what an incomplete download looks
      // like.
      if (!missing.count(name)) dir_.write("assets/objects/" + hash.substr(0, 2) + "/" + hash, content);
    }
    dir_.write("assets/indexes/" + id + ".json", index.dump());
  }
  stdfs::path object_file(const std::string& content) const {
    const std::string hash = test::sha1_hex(content);
    return data_dir() / "assets/objects" / hash.substr(0, 2) / hash;
  }
  stdfs::path game() const { return data_dir() / "instances/Old"; }
};

TEST_F(GameAssets, AVirtualIndexIsLaidOutUnderItsNameAsLinks) {
  install_index("legacy", {{"virtual", true}}, {{"icons/icon_16x16.png", "icon"}, {"sound/step.ogg", "step"}});
  EXPECT_EQ(prepare_game_assets(data_dir(), game(), "legacy"), data_dir() / "assets/virtual/legacy");
  const auto icon = data_dir() / "assets/virtual/legacy/icons/icon_16x16.png";
  EXPECT_EQ(fs::read_file(icon), "icon");
  // The same inode proves that no second copy was made, so the layout takes no extra space for the
  // contents.
  EXPECT_EQ(inode(icon), inode(object_file("icon")));
  EXPECT_FALSE(stdfs::exists(game() / "resources"));

  // Laid out again: what is in place stays.
  EXPECT_EQ(prepare_game_assets(data_dir(), game(), "legacy"), data_dir() / "assets/virtual/legacy");
  EXPECT_EQ(inode(icon), inode(object_file("icon")));
}

TEST_F(GameAssets, AnIndexMappedToResourcesIsCopiedIntoTheGameFolder) {
  install_index("pre-1.6", {{"map_to_resources", true}}, {{"sound/step.ogg", "step"}, {"music/calm1.ogg", "calm"}});
  EXPECT_EQ(prepare_game_assets(data_dir(), game(), "pre-1.6"), game() / "resources");
  const auto step = game() / "resources/sound/step.ogg";
  EXPECT_EQ(fs::read_file(step), "step");
  // A copy: the game writing there cannot change the shared object.
  EXPECT_NE(inode(step), inode(object_file("step")));
  // A file of another size is replaced.
  dir_.write("instances/Old/resources/music/calm1.ogg", "changed by the game");
  prepare_game_assets(data_dir(), game(), "pre-1.6");
  EXPECT_EQ(fs::read_file(game() / "resources/music/calm1.ogg"), "calm");
}

TEST_F(GameAssets, NamesFromTheIndexStayInsideAndPlantedLinksAreNotFollowed) {
  const auto outside = data_dir() / "outside";
  stdfs::create_directories(outside);
  stdfs::create_directories(game() / "resources");
  // The link takes the place of a folder the layout needs. It has to be replaced by a real folder,
  // or step.ogg would be written to outside.
  stdfs::create_directory_symlink(outside, game() / "resources/sound");
  test::LogCapture logs;
  // From instances/Old/resources, three steps up lead to the data folder, which is where
  // escape.txt would appear if the name were used as it stands.
  install_index("pre-1.6", {{"map_to_resources", true}},
                {{"../../../escape.txt", "e"}, {"sound/step.ogg", "step"}, {"lost.ogg", "lost"}}, {"lost.ogg"});
  prepare_game_assets(data_dir(), game(), "pre-1.6");
  EXPECT_FALSE(stdfs::exists(data_dir() / "escape.txt"));
  EXPECT_TRUE(stdfs::is_empty(outside));
  EXPECT_FALSE(stdfs::is_symlink(game() / "resources/sound"));
  EXPECT_EQ(fs::read_file(game() / "resources/sound/step.ogg"), "step");
  // The two are the name that climbs out and the object that was never stored. Both are skipped
  // and counted, and the remaining asset is still laid out.
  EXPECT_TRUE(logs.contains("2 asset(s) not laid out"));
}

TEST_F(GameAssets, ModernIndexesAndTheRealOldOnes) {
  install_index("17", json::object(), {{"minecraft/sounds/a.ogg", "a"}});
  // An index without flags needs no layout, so the assets folder itself is returned and no virtual
  // folder is made.
  EXPECT_EQ(prepare_game_assets(data_dir(), game(), "17"), data_dir() / "assets");
  EXPECT_FALSE(stdfs::exists(data_dir() / "assets/virtual"));

  // Mojang's own old indexes name their layouts (objects not downloaded here).
  dir_.write("assets/indexes/legacy.json", test::test_data("mojang/indexes/legacy.json"));
  dir_.write("assets/indexes/pre-1.6.json", test::test_data("mojang/indexes/pre-1.6.json"));
  // None of the objects these indexes list were stored for this test, and the call still returns
  // the layout folder: missing objects do not make it fail.
  EXPECT_EQ(prepare_game_assets(data_dir(), game(), "legacy"), data_dir() / "assets/virtual/legacy");
  EXPECT_EQ(prepare_game_assets(data_dir(), game(), "pre-1.6"), game() / "resources");

  // The id becomes part of a file name, so one with path parts is refused with the id in the
  // message.
  EXPECT_THAT(test::error_of([&] { prepare_game_assets(data_dir(), game(), "../x"); }), HasSubstr("../x"));
  // Valid JSON of the wrong shape, a number where the objects should be, is reported as an error
  // and not treated as an empty index.
  dir_.write("assets/indexes/broken.json", "{\"objects\": 5}");
  EXPECT_THAT(test::error_of([&] { prepare_game_assets(data_dir(), game(), "broken"); }), HasSubstr("JSON error: "));
}

}  // namespace
}  // namespace orv::core::launch
