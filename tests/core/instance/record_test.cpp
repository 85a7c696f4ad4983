#include "core/instance/record.hpp"

#include <gtest/gtest.h>
#include <toml++/toml.h>

namespace orv::core::instance {
namespace {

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
  EXPECT_EQ(file["extraGameArgs"].as_array()->size(), 0u);
  EXPECT_EQ(file["resolutionWidth"].value<std::int64_t>(), 1920);
  EXPECT_EQ(file["javaOverride"].value<std::string>(), instance.java_override);
  EXPECT_EQ(file["notes"].value<std::string>(), instance.notes);
  EXPECT_EQ(file["createdAt"].value<std::string>(), instance.created_at);
  EXPECT_EQ(file["modpackSource"].value<std::string>(), "modrinth");
  for (const char* absent : {"resolutionHeight", "lastPlayed", "modpackProjectId", "modpackVersionId"})
    EXPECT_FALSE(file.contains(absent)) << absent;
  EXPECT_EQ(file.size(), 16u);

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
  EXPECT_EQ(row.extra_jvm_args, R"(["-Dq=\"x\"","-Xss4M"])");
  EXPECT_EQ(row.extra_game_args, "[]");
  EXPECT_EQ(instance_from_row(row), instance);
}

}  // namespace
}  // namespace orv::core::instance
