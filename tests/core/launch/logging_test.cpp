/*
 * Checks how the client's logging configuration is read from an installed version file, following
 * inheritsFrom when the file has no entry of its own. The entry found is then turned into a
 * download task and a JVM argument, which must agree on the file's place.
 */
#include "core/launch/logging.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orv::core::launch {
namespace {

using nlohmann::json;

class ClientLoggingTest : public test::DataDirTest {
 protected:
  // Writing an id a second time replaces its file, which the tests use to try one changed entry
  // after another.
  void install(const std::string& id, const std::string& text) {
    dir_.write("versions/" + id + "/" + id + ".json", text);
  }
};

TEST_F(ClientLoggingTest, ComesFromTheVersionFileOrTheOneItInheritsFrom) {
  install("1.12.2", test::test_data("mojang/versions/1.12.2.json"));
  install("1.6.4", test::test_data("mojang/versions/1.6.4.json"));
  install("1.12.2-forge", R"({"id": "1.12.2-forge", "inheritsFrom": "1.12.2", "mainClass": "x"})");

  // The forge file above has no logging entry, so the same values have to come from its parent,
  // 1.12.2.
  const ClientLogging expected{"-Dlog4j.configurationFile=${path}", "client-1.12.xml",
                               "bd65e7d2e3c237be76cfbef4c2405033d7f91521", 888,
                               "https://piston-data.mojang.com/v1/objects/bd65e7d2e3c237be76cfbef4c2405033d7f91521/client-1.12.xml"};
  EXPECT_EQ(read_client_logging(data_dir(), "1.12.2"), expected);
  EXPECT_EQ(read_client_logging(data_dir(), "1.12.2-forge"), expected);
  EXPECT_FALSE(read_client_logging(data_dir(), "1.6.4"));     // older versions have none
  EXPECT_FALSE(read_client_logging(data_dir(), "missing"));

  const auto task = logging_task(data_dir(), expected);
  EXPECT_EQ(task.dest, data_dir() / "assets/log_configs/client-1.12.xml");
  EXPECT_EQ(task.expected_sha1, expected.sha1);
  EXPECT_EQ(task.url, expected.url);
  // The game is pointed at the very path the download writes to.
  EXPECT_EQ(logging_argument(data_dir(), expected).file, task.dest);
}

TEST_F(ClientLoggingTest, AnEntryUnfitForUseIsLeftOut) {
  json version = json::parse(test::test_data("mojang/versions/1.12.2.json"));
  // Each edit spoils one field of an entry that is otherwise good, so a refusal can be put down to
  // that field: a file name that climbs out of its folder, a malformed digest, or a URL that is
  // not a web address.
  for (auto edit : std::vector<std::function<void(json&)>>{
           [](json& f) { f["id"] = "../../evil.xml"; },
           [](json& f) { f["sha1"] = "not-a-digest"; },
           [](json& f) { f["url"] = "file:///etc/passwd"; },
       }) {
    // Edits a fresh copy each round, so the changes do not add up.
    json changed = version;
    edit(changed["logging"]["client"]["file"]);
    install("1.12.2", changed.dump());
    EXPECT_FALSE(read_client_logging(data_dir(), "1.12.2")) << changed["logging"].dump();
  }
  // A chain that loops ends.
  install("a", R"({"id": "a", "inheritsFrom": "b"})");
  install("b", R"({"id": "b", "inheritsFrom": "a"})");
  // Neither file has a logging entry, so the search goes from a to b and back to a, and must then
  // give up.
  EXPECT_FALSE(read_client_logging(data_dir(), "a"));
}

}  // namespace
}  // namespace orv::core::launch
