/*
 * Fetches the version manifest from a local server and checks both things a fetch leaves behind:
 * the parsed list and the copy of the answer on disk. The order of steps shows in the failures:
 * the request comes first, then the write, then the parsing. A failed request thus leaves the
 * earlier copy alone, while an unreadable answer replaces it.
 */
#include "core/version/manifest.hpp"

#include "base/fs.hpp"
#include "core/runtime/runtime.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orv::core::version {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;
using test::TestHttpServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Holds several odd cases at once: a latest release missing from the list, an entry with its keys
// in another order, extra fields, short made-up digests and the id 1.20.1 listed twice. All of
// them must be accepted.
constexpr std::string_view kManifest = R"({
  "latest": {"release": "9.9", "snapshot": "24w14a"},
  "versions": [
    {"id": "1.20.1", "type": "release", "url": "https://meta.example/v/1.20.1.json", "time": "2023-06-12T13:25:51+00:00",
     "releaseTime": "2023-06-12T13:25:51+00:00", "sha1": "e846101b0c0d0c0d0c0d0c0d0c0d0c0d0c0d0c0d", "complianceLevel": 1},
    {"sha1": "4364cc7600000000000000000000000000000000", "url": "https://meta.example/v/24w14a.json", "id": "24w14a",
     "type": "snapshot"},
    {"id": "b1.7.3", "type": "old_beta", "url": "u3", "sha1": "s3"},
    {"id": "rd-132211", "type": "old_alpha", "url": "u4", "sha1": "s4"},
    {"id": "1.20.1", "type": "release", "url": "second", "sha1": "s5"}
  ]
})";

class ManifestTest : public test::DataDirTest {
 protected:
  // An empty root stands for the test server; another root lets a test aim at an address where
  // nothing answers.
  VersionManifest fetch(std::string root = "") {
    return rt_.block_on(fetch_version_manifest(data_dir(), http_, root.empty() ? server_.base_url() : root));
  }
  std::string fetch_error(std::string root = "") {
    try {
      fetch(root);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  stdfs::path copy() const { return data_dir() / "versions/version_manifest_v2.json"; }

  TestHttpServer server_;
  http::HttpClient http_;
  runtime::Runtime rt_{{.workers = 2, .blocking_threads = 2}};
};

TEST_F(ManifestTest, ReadsTheListKeepsTheRawCopyAndWritesTheCompactForm) {
  server_.on(std::string(kManifestPath), Reply::json(std::string(kManifest)));
  VersionManifest m = fetch();

  EXPECT_EQ(fs::read_file(copy()), kManifest);  // the answer byte for byte
  EXPECT_EQ(m.latest.release, "9.9");            // need not be listed
  // Both 1.20.1 entries stay in the list; find() then returns the earlier one and matches whole
  // ids, so 1.20 finds nothing.
  ASSERT_EQ(m.versions.size(), 5u);
  EXPECT_EQ(m.versions[1].type, VersionType::snapshot);
  EXPECT_EQ(m.versions[2].type, VersionType::old_beta);
  EXPECT_EQ(m.versions[3].type, VersionType::old_alpha);
  ASSERT_NE(m.find("1.20.1"), nullptr);
  EXPECT_EQ(m.find("1.20.1")->url, "https://meta.example/v/1.20.1.json");  // the first of two
  EXPECT_EQ(m.find("1.20"), nullptr);
  // Keys come out as id, type, url, sha1 whatever their order in the answer, as the 24w14a entry
  // shows. The time, releaseTime and complianceLevel fields are not carried over.
  EXPECT_EQ(version_manifest_to_json(m),
            R"({"latest":{"release":"9.9","snapshot":"24w14a"},"versions":[)"
            R"({"id":"1.20.1","type":"release","url":"https://meta.example/v/1.20.1.json","sha1":"e846101b0c0d0c0d0c0d0c0d0c0d0c0d0c0d0c0d"},)"
            R"({"id":"24w14a","type":"snapshot","url":"https://meta.example/v/24w14a.json","sha1":"4364cc7600000000000000000000000000000000"},)"
            R"({"id":"b1.7.3","type":"old_beta","url":"u3","sha1":"s3"},)"
            R"({"id":"rd-132211","type":"old_alpha","url":"u4","sha1":"s4"},)"
            R"({"id":"1.20.1","type":"release","url":"second","sha1":"s5"}]})");
}

TEST_F(ManifestTest, RealManifestAndAnEmptyList) {
  server_.on(std::string(kManifestPath), Reply::json(test::test_data("mojang/version_manifest_v2.json")));
  VersionManifest m = fetch();
  EXPECT_EQ(m.versions.size(), 907u);
  EXPECT_EQ(m.latest.release, "26.2");
  ASSERT_NE(m.find("1.20.1"), nullptr);
  EXPECT_EQ(m.find("1.20.1")->sha1.substr(0, 8), "e846101b");

  // Registering the path again replaces the earlier answer. A manifest without versions is valid,
  // not an error.
  server_.on(std::string(kManifestPath), Reply::json(R"({"latest":{"release":"a","snapshot":"b"},"versions":[]})"));
  EXPECT_TRUE(fetch().versions.empty());
}

TEST_F(ManifestTest, Failures) {
  fs::write_atomic(copy(), "earlier copy");

  server_.on(std::string(kManifestPath), Reply::status_only(404));
  EXPECT_EQ(fetch_error(), "Download failed: manifest: HTTP status client error (404 Not Found) for url (" +
                               server_.url(kManifestPath) + ")");
  EXPECT_EQ(fs::read_file(copy()), "earlier copy");

  const std::string bad_type = R"({"latest":{"release":"a","snapshot":"b"},"versions":[{"id":"x","type":"beta","url":"u","sha1":"s"}]})";
  server_.on(std::string(kManifestPath), Reply::json(bad_type));
  EXPECT_THAT(fetch_error(), AllOf(StartsWith("JSON error: unknown variant `beta`, expected one of `release`"),
                                   HasSubstr(" at line 1 column")));
  EXPECT_EQ(fs::read_file(copy()), bad_type);  // written before it was read

  server_.on(std::string(kManifestPath),
             Reply::json(R"({"latest":{"release":"a","snapshot":"b"},"versions":[{"id":"x","type":"release","url":"u"}]})"));
  EXPECT_THAT(fetch_error(), StartsWith("JSON error: missing field `sha1`"));

  // A plain file now takes the folder's place, so the answer arrives but its copy cannot be
  // written. It is still there for the last check, where the HTTP error shows that the request is
  // made before the disk is touched.
  stdfs::remove_all(data_dir() / "versions");
  fs::write_atomic(data_dir() / "versions", "a file where the folder should be");
  server_.on(std::string(kManifestPath), Reply::json(std::string(kManifest)));
  EXPECT_THAT(fetch_error(), StartsWith("IO error: "));

  // Nothing listens on port 1.
  EXPECT_THAT(fetch_error("http://127.0.0.1:1"), StartsWith("HTTP error: error sending request for url"));
}

}  // namespace
}  // namespace orv::core::version
