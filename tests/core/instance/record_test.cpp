/*
 * Checks the two stored forms of an instance, the TOML file and the database row, against the same
 * record. Most tests convert a record out and back and compare the whole, while others look at
 * single keys, their order and the reasons given for damaged input. The fully filled and the
 * nearly empty record together cover optional values that are present and absent.
 */
#include "core/instance/record.hpp"

#include "support/error_of.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <toml++/toml.h>

namespace orv::core::instance {
namespace {

// Values are picked to strain escaping: quotes, backslashes, a newline, a tab and non-ASCII text.
// The height, last played time and two modpack ids stay unset so that their absence can be tested.
records::Instance full_instance() {
  records::Instance i;
  i.id = "5f0c9d1e-0000-4000-8000-000000000001";
  i.name = "Say \"hi\" \\ ü";
  i.minecraft_version = "1.20.1";
  i.loader = "forge";
  i.loader_version = "1.20.1-47.2.0";
  i.memory_min_mb = -512;
  i.memory_max_mb = 4096;
  i.extra_jvm_args = {"-Dq=\"x\"", "-Xss4M"};
  i.extra_game_args = {};
  i.resolution_width = 1920;
  i.java_override = "C:\\Java\\bin\\java.exe";
  i.icon = "default";
  i.notes = "line one\nline two\ttab";
  i.playtime_seconds = 3600;
  i.created_at = "2025-03-01 18:04:05";
  i.modpack_source = "modrinth";
  return i;
}

TEST(InstanceFile, HoldsEveryValueUnderItsKeyInRecordOrderAndLeavesOutAbsentOnes) {
  const auto instance = full_instance();
  const std::string text = instance_file_text(instance);
  auto file = toml::parse(text);
  EXPECT_EQ(file["id"].value<std::string>(), instance.id);
  EXPECT_EQ(file["name"].value<std::string>(), instance.name);
  EXPECT_EQ(file["loaderVersion"].value<std::string>(), "1.20.1-47.2.0");
  EXPECT_EQ(file["memoryMinMb"].value<std::int64_t>(), -512);
  EXPECT_EQ(file["extraJvmArgs"][0].value<std::string>(), "-Dq=\"x\"");
  // An empty list is still written as an empty array; only unset optional values are left out.
  EXPECT_EQ(file["extraGameArgs"].as_array()->size(), 0u);
  EXPECT_EQ(file["resolutionWidth"].value<std::int64_t>(), 1920);
  EXPECT_EQ(file["javaOverride"].value<std::string>(), instance.java_override);
  EXPECT_EQ(file["notes"].value<std::string>(), instance.notes);
  EXPECT_EQ(file["createdAt"].value<std::string>(), instance.created_at);
  EXPECT_EQ(file["modpackSource"].value<std::string>(), "modrinth");
  for (const char* absent : {"resolutionHeight", "lastPlayed", "modpackProjectId", "modpackVersionId"})
    EXPECT_FALSE(file.contains(absent)) << absent;
  // Sixteen fields are set above, so sixteen keys means none was dropped and no extra one written.
  EXPECT_EQ(file.size(), 16u);

  // The added newline lets the first key match too, since each search wants the key at the start
  // of a line.
  const std::string lines = "\n" + text;
  std::size_t last = 0;
  for (const char* key : {"id =", "name =", "minecraftVersion =", "loader =", "memoryMaxMb =", "extraGameArgs =",
                          "icon =", "notes =", "playtimeSeconds =", "createdAt =", "modpackSource ="}) {
    auto at = lines.find(std::string("\n") + key);
    ASSERT_NE(at, std::string::npos) << key << " in\n" << text;
    EXPECT_GE(at, last) << key;
    last = at;
  }
}

TEST(InstanceRecord, RowAndRecordCarryTheSameFields) {
  const auto instance = full_instance();
  auto row = row_from_instance(instance);
  // A row holds each list as JSON text, so an empty list is "[]" and not an empty string.
  EXPECT_EQ(row.extra_jvm_args, R"(["-Dq=\"x\"","-Xss4M"])");
  EXPECT_EQ(row.extra_game_args, "[]");
  EXPECT_EQ(instance_from_row(row), instance);
}

TEST(InstanceFile, ReadsBackWhatItWrote) {
  records::Instance bare;
  bare.id = "5f0c9d1e-0000-4000-8000-000000000002";
  bare.name = "Plain";
  bare.minecraft_version = "1.21";
  bare.loader = "vanilla";
  bare.icon = "default";
  bare.created_at = "2025-03-01T18:04:05+00:00";
  for (const auto& instance : {full_instance(), bare}) {
    EXPECT_EQ(instance_from_file_text(instance_file_text(instance)), instance) << instance_file_text(instance);
  }
  // A key this program does not know is skipped.
  EXPECT_EQ(instance_from_file_text(instance_file_text(bare) + "futureKey = [1, 2]\n"), bare);
}

TEST(InstanceFile, DamagedFilesAreRefusedWithTheReason) {
  records::Instance bare;
  bare.name = "Plain";
  const std::string good = instance_file_text(bare);
  // Cuts one whole line, newline included: with the key at 8 and the newline at 22, 22 - 8 + 1 =
  // 15 characters go. The key must exist in the text, or erase throws.
  auto without = [&](const std::string& key) {
    std::string text = good;
    auto at = text.find(key + " =");
    text.erase(at, text.find('\n', at) - at + 1);
    return text;
  };
  // An empty file is valid TOML, so it fails on the first required key instead. The width is unset
  // in the good text, so the appended line is no duplicate key and reaches the type check.
  const std::pair<std::string, std::string> cases[] = {
      {"name = \"unclosed\n", "at line 1 column"},
      {"", "missing field `id`"},
      {without("name"), "missing field `name`"},
      {without("memoryMaxMb"), "missing field `memoryMaxMb`"},
      {good + "resolutionWidth = \"wide\"\n", "invalid type: string \"wide\", expected i64"},
  };
  for (const auto& [text, reason] : cases) {
    // Only part of the message is compared, which leaves the wording around the reason free.
    EXPECT_THAT(test::error_of([&] { instance_from_file_text(text); }), ::testing::HasSubstr(reason)) << text;
  }
  // A time written by hand as a TOML time reads as its text.
  EXPECT_EQ(instance_from_file_text(good + "lastPlayed = 2025-01-01T00:00:00Z\n").last_played, "2025-01-01T00:00:00Z");
}

}  // namespace
}  // namespace orv::core::instance
