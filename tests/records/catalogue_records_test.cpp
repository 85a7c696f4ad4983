// Modrinth and CurseForge records: real answers read and written in the front-end's keys,
// the service's second spellings, and the absent, null and range cases of their fields.
#include "records/curseforge.hpp"
#include "records/modrinth.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace orv::records {
namespace {

using orv::test::test_data;

// The keys of a written object, in order.
std::vector<std::string> keys_of(const std::string& written) {
  std::vector<std::string> keys;
  const auto object = nlohmann::ordered_json::parse(written);
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

std::string read_error(auto read) {
  try {
    read();
  } catch (const orv::Error& e) {
    return e.what();
  }
  return "read";
}

TEST(ModrinthRecords, RealAnswersGoOutInCamelCase) {
  auto project = json::parse_text<ModrinthProject>(test_data("modrinth/api/project_sodium.json"));
  EXPECT_EQ(project.id, "AANobbMI");
  EXPECT_EQ(project.project_type, "mod");
  EXPECT_EQ(project.license.id, "LicenseRef-Polyform-Shield-1.0.0");
  EXPECT_EQ(project.color, 8703084);
  ASSERT_EQ(project.gallery.size(), 6u);
  EXPECT_FALSE(project.body.empty());
  const std::string written = json::to_json(project);
  EXPECT_EQ(keys_of(written),
            (std::vector<std::string>{"id", "slug", "projectType", "team", "title", "description", "body",
                                      "published", "updated", "status", "license", "downloads", "followers",
                                      "categories", "additionalCategories", "gameVersions", "loaders", "versions",
                                      "iconUrl", "issuesUrl", "sourceUrl", "wikiUrl", "discordUrl", "gallery",
                                      "clientSide", "serverSide", "color"}));
  EXPECT_EQ(json::parse_text<ModrinthProject>(written), project);

  auto versions =
      json::parse_text<std::vector<ModrinthVersion>>(test_data("modrinth/api/project_versions_fabric-api.json"));
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].project_id, "P7dR8mSH");
  EXPECT_EQ(versions[0].version_type, "release");
  EXPECT_FALSE(versions[0].changelog);
  ASSERT_FALSE(versions[0].files.empty());
  EXPECT_EQ(versions[0].files[0].hashes.sha1, "c98467cbbaf4d197377266795ae015f4130d65b6");
  EXPECT_EQ(json::parse_text<std::vector<ModrinthVersion>>(json::to_json(versions)), versions);

  auto page = json::parse_text<SearchResponse>(test_data("modrinth/api/search_chunky_mod.json"));
  EXPECT_EQ(page.total_hits, 5u);
  ASSERT_FALSE(page.hits.empty());
  EXPECT_EQ(page.hits[0].project_id, "fALzjamp");
  const std::string page_json = json::to_json(page);
  EXPECT_EQ(keys_of(page_json), (std::vector<std::string>{"hits", "offset", "limit", "totalHits"}));
  EXPECT_NE(page_json.find(R"("displayCategories":)"), std::string::npos);
}

TEST(ModrinthRecords, AbsentNullAndTwiceGivenFields) {
  const std::string dep = json::to_json(json::parse_text<ModrinthDependency>(R"({"dependency_type":"required"})"));
  EXPECT_EQ(dep, R"({"versionId":null,"projectId":null,"fileName":null,"dependencyType":"required"})");

  const auto version = json::parse_text<ModrinthVersion>(
      R"({"id":"a","project_id":"p","name":"n","version_number":"1","changelog":null,"version_type":"beta",)"
      R"("date_published":"d"})");
  EXPECT_FALSE(version.featured);
  EXPECT_EQ(version.downloads, 0u);
  EXPECT_TRUE(version.game_versions.empty());

  const std::string hit_base =
      R"("project_id":"p","slug":"s","project_type":"mod","author":"a","title":"t","description":"d",)"
      R"("downloads":1,"follows":2,"date_created":"c","date_modified":"m")";
  const auto hit = json::parse_text<SearchHit>("{" + hit_base + R"(,"color":null,"icon_url":null})");
  EXPECT_EQ(json::to_json(hit),
            R"({"projectId":"p","slug":"s","projectType":"mod","author":"a","title":"t","description":"d",)"
            R"("categories":[],"displayCategories":[],"versions":[],"downloads":1,"follows":2,"iconUrl":null,)"
            R"("dateCreated":"c","dateModified":"m","latestVersion":null,"gallery":[],"featuredGallery":null,)"
            R"("color":null})");
  EXPECT_EQ(json::parse_text<SearchHit>("{" + hit_base + R"(,"color":-2147483648})").color, -2147483648);

  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{" + hit_base + R"(,"icon_url":null,"iconUrl":"x"})", "duplicate field `iconUrl` at line 1 column 183"},
      {"{" + hit_base + R"(,"color":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 176"},
      {R"({"project_id":"p","slug":"s","project_type":"m","author":"a","title":"t","description":"d","downloads":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 105"},
      {R"({"project_id":"p"})", "missing field `slug` at line 1 column 18"},
      {R"({"slug":"s","projectType":"mod","author":"a","title":"t","description":"d","downloads":1})",
       "missing field `projectId` at line 1 column 89"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error([&] { json::parse_text<SearchHit>(c.text); }), c.error) << c.text;
  }
  EXPECT_EQ(read_error([] {
              json::parse_text<ModrinthDependency>(R"({"dependencyType":"optional","dependency_type":"required"})");
            }),
            "duplicate field `dependencyType` at line 1 column 46");
  EXPECT_EQ(read_error([] { json::parse_text<ModrinthGalleryImage>(R"({"url":"u","created":"c","ordering":1})"); }),
            "missing field `featured` at line 1 column 38");
}

// The array form of a project, its licence and images gives every field, defaulted ones too;
// a version's may end before its defaulted fields.
TEST(ModrinthRecords, ProjectArraysGiveEveryField) {
  const auto project = json::parse_text<ModrinthProject>(test_data("modrinth/api/project_sodium.json"));
  const auto object = nlohmann::ordered_json::parse(json::to_json(project));
  nlohmann::ordered_json positional = nlohmann::ordered_json::array();
  for (const auto& [key, value] : object.items()) positional.push_back(value);
  EXPECT_EQ(json::parse_text<ModrinthProject>(positional.dump()), project);
  positional.erase(positional.size() - 1);  // "color", which may be none, still has its place
  EXPECT_THAT(read_error([&] { json::parse_text<ModrinthProject>(positional.dump()); }),
              ::testing::StartsWith("invalid length 26, expected struct ModrinthProject with 27 elements"));

  EXPECT_EQ(json::parse_text<ModrinthLicense>(R"(["MIT","MIT License",null])"), (ModrinthLicense{"MIT", "MIT License", {}}));
  EXPECT_EQ(read_error([] { json::parse_text<ModrinthLicense>(R"(["MIT","MIT License"])"); }),
            "invalid length 2, expected struct ModrinthLicense with 3 elements at line 1 column 21");
  EXPECT_THAT(read_error([] { json::parse_text<ModrinthGalleryImage>(R"(["u",true,null,null,"c"])"); }),
              ::testing::StartsWith("invalid length 5, expected struct ModrinthGalleryImage with 6 elements"));
  EXPECT_EQ(json::parse_text<ModrinthVersion>(R"(["a","p","n","1",null,[],"release",[],false,0,"d"])").date_published, "d");
}

TEST(CurseForgeRecords, RealAnswersKeepTheApiKeys) {
  const auto mod_answer = nlohmann::json::parse(test_data("curseforge/api/mod_420561.json"));
  const auto mod = json::parse_text<CurseForgeMod>(mod_answer.at("data").dump());
  EXPECT_EQ(mod.id, 420561u);
  ASSERT_TRUE(mod.logo);
  EXPECT_FALSE(mod.authors.empty());
  EXPECT_FALSE(mod.latest_files_indexes.empty());
  const std::string written = json::to_json(mod);
  EXPECT_EQ(keys_of(written), (std::vector<std::string>{"id", "name", "slug", "summary", "downloadCount", "logo",
                                                        "authors", "allowModDistribution", "classId",
                                                        "dateModified", "latestFilesIndexes"}));
  EXPECT_EQ(json::parse_text<CurseForgeMod>(written), mod);

  const auto files_answer = nlohmann::json::parse(test_data("curseforge/api/mod_files_420561.json"));
  const auto files = json::parse_text<std::vector<CurseForgeFile>>(files_answer.at("data").dump());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].mod_id, 420561u);
  EXPECT_FALSE(files[0].hashes.empty());
  EXPECT_EQ(json::parse_text<std::vector<CurseForgeFile>>(json::to_json(files)), files);
}

TEST(CurseForgeRecords, AbsentAndNullFields) {
  const std::string mod_base =
      R"("id":1,"name":"n","slug":"s","summary":"x","downloadCount":18446744073709551615,"authors":[],)"
      R"("dateModified":"d")";
  const auto mod = json::parse_text<CurseForgeMod>("{" + mod_base + R"(,"logo":null,"classId":4294967295})");
  EXPECT_EQ(json::to_json(mod),
            R"({"id":1,"name":"n","slug":"s","summary":"x","downloadCount":18446744073709551615,"logo":null,)"
            R"("authors":[],"allowModDistribution":null,"classId":4294967295,"dateModified":"d",)"
            R"("latestFilesIndexes":[]})");

  const auto file = json::parse_text<CurseForgeFile>(
      R"({"id":2,"modId":1,"displayName":"D","fileName":"f.jar","fileDate":"","downloadCount":0,)"
      R"("downloadUrl":"","releaseType":3,"isAvailable":true,"serverPackFileId":0})");
  EXPECT_EQ(json::to_json(file),
            R"({"id":2,"modId":1,"displayName":"D","fileName":"f.jar","fileDate":"","downloadCount":0,)"
            R"("downloadUrl":"","gameVersions":[],"releaseType":3,"isAvailable":true,"hashes":[],)"
            R"("serverPackFileId":0})");
  EXPECT_EQ(json::to_json(CurseForgeSearchResponse{}), R"({"data":[],"totalCount":0})");

  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{" + mod_base + R"(,"latestFilesIndexes":null})", "invalid type: null, expected a sequence at line 1 column 138"},
      {"{" + mod_base + R"(,"classId":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 125"},
      {"{" + mod_base + R"(,"logo":{"url":"u"}})", "missing field `thumbnailUrl` at line 1 column 131"},
      {R"({"id":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 9"},
      {R"({"id":1,"id":1})", "duplicate field `id` at line 1 column 12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error([&] { json::parse_text<CurseForgeMod>(c.text); }), c.error) << c.text;
  }
  EXPECT_EQ(read_error([] {
              json::parse_text<CurseForgeLatestFileIndex>(
                  R"({"gameVersion":"1.20.1","fileId":1,"fileName":"a","releaseType":1})");
            }),
            "missing field `filename` at line 1 column 66");
}

}  // namespace
}  // namespace orv::records
