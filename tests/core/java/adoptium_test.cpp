/*
 * Checks how the Adoptium API is asked for a Java runtime and how its answer is read, with no
 * network involved. A platform becomes an AdoptiumTarget, the target and a major version become a
 * request URL, and the JSON that comes back is reduced to one AdoptiumPackage, whose release name
 * later gives the runtime folder its name. The tests follow that path in order. The last one
 * damages a good answer one field at a time and compares the error text, so a change of wording in
 * the code under test shows up here.
 */
#include "core/java/adoptium.hpp"

#include "support/adoptium_stand_in.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orv::core::java {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

const AdoptiumTarget kLinuxX64{"linux", "x64", ".tar.gz"};

// The operating system, the architecture and the archive ending are translated together: osx with
// arm64 becomes mac with aarch64, and Windows takes .zip where the others take .tar.gz. A system
// or an architecture outside the mapping gives an empty result instead of a guess.
TEST(Adoptium, NamesThePlatformAsTheApiDoes) {
  EXPECT_EQ(adoptium_target({"linux", "x86_64", "64"}), kLinuxX64);
  EXPECT_EQ(adoptium_target(platform::windows_x64()), (AdoptiumTarget{"windows", "x64", ".zip"}));
  EXPECT_EQ(adoptium_target({"osx", "arm64", "64"}), (AdoptiumTarget{"mac", "aarch64", ".tar.gz"}));
  EXPECT_EQ(adoptium_target({"linux", "arm32", "32"}), (AdoptiumTarget{"linux", "arm", ".tar.gz"}));
  EXPECT_FALSE(adoptium_target({"freebsd", "x86_64", "64"}));
  EXPECT_FALSE(adoptium_target({"linux", "riscv64", "64"}));
}

TEST(Adoptium, AsksForTheNewestJreOrThePinnedJava8) {
  EXPECT_EQ(adoptium_release_url("https://api.adoptium.net/v3", 21, kLinuxX64),
            "https://api.adoptium.net/v3/assets/feature_releases/21/ga?architecture=x64&heap_size=normal"
            "&image_type=jre&jvm_impl=hotspot&project=jdk&os=linux&page=0&page_size=1&sort_method=DEFAULT"
            "&sort_order=DESC&vendor=eclipse");
  // Java 8 is asked for by release name, so the URL carries no paging or sorting parameters. Other
  // majors ask for one entry in descending order, which is the newest.
  EXPECT_EQ(adoptium_release_url("https://api.adoptium.net/v3", 8, kLinuxX64),
            "https://api.adoptium.net/v3/assets/release_name/eclipse/jdk8u312-b07?architecture=x64"
            "&heap_size=normal&image_type=jre&jvm_impl=hotspot&project=jdk&os=linux");
}

TEST(Adoptium, PicksTheJrePackageOfThePlatform) {
  test::AdoptiumRelease release;
  release.archive = "archive bytes";
  release.sha256 = std::string(64, 'A');  // upper-case hex is taken as lower-case
  const std::string answer = test::adoptium_answer(release, "https://github.com/a/b.tar.gz");
  // The size 13 is the length of "archive bytes", and the checksum is expected in lower case
  // although the answer carried it in upper case.
  EXPECT_EQ(pick_adoptium_package(answer, kLinuxX64),
            (AdoptiumPackage{"jdk-17.0.9+9", "OpenJDK17U-jre_x64_linux_hotspot_jdk-17.0.9+9.tar.gz",
                             "https://github.com/a/b.tar.gz", std::string(64, 'a'), 13}));
  EXPECT_EQ(runtime_folder_name(pick_adoptium_package(answer, kLinuxX64)), "jdk-17.0.9+9-jre");
  // One release as an object, as the pinned release is answered.
  EXPECT_EQ(pick_adoptium_package(json::parse(answer).at(0).dump(), kLinuxX64).release_name, "jdk-17.0.9+9");
}

TEST(Adoptium, RefusesAnswersItCannotUseSafely) {
  // The real answer lists JDK images only.
  const std::string real = test::test_data("adoptium/feature_releases_temurin.json");
  EXPECT_EQ(test::error_of([&] { pick_adoptium_package(real, kLinuxX64); }),
            "Adoptium offers no linux x64 JRE package (.tar.gz)");

  test::AdoptiumRelease release;
  release.archive = "bytes";
  // Builds a new answer for each call, so edits do not add up. The edit gets the release and the
  // package of its JRE binary by reference, and the error text of picking from the result is
  // returned.
  auto with = [&](auto edit) {
    json answer = json::parse(test::adoptium_answer(release, "https://example.org/x.tar.gz"));
    for (auto& b : answer[0]["binaries"])
      if (b["image_type"] == "jre") edit(answer[0], b["package"]);
    return test::error_of([&] { pick_adoptium_package(answer.dump(), kLinuxX64); });
  };
  EXPECT_THAT(with([](json&, json& p) { p["checksum"] = "abc"; }), HasSubstr("has no SHA-256 checksum"));
  EXPECT_THAT(with([](json&, json& p) { p.erase("checksum"); }), HasSubstr("has no SHA-256 checksum"));
  EXPECT_THAT(with([](json&, json& p) { p["link"] = "file:///etc/passwd"; }), HasSubstr("has no http(s) address"));
  // The release name becomes a folder name, so one with path parts or a leading dot must be
  // refused before it reaches the disk.
  EXPECT_THAT(with([](json& r, json&) { r["release_name"] = "../../escape"; }),
              HasSubstr("release name is not a plain name: ../../escape"));
  EXPECT_THAT(with([](json& r, json&) { r["release_name"] = ".hidden"; }), HasSubstr("not a plain name"));
  EXPECT_THAT(with([](json&, json& p) { p["name"] = "../x.tar.gz"; }), HasSubstr("package name is not a plain name"));
  EXPECT_EQ(test::error_of([] { pick_adoptium_package("[]", kLinuxX64); }), "Adoptium lists no release");
  EXPECT_EQ(test::error_of([] { pick_adoptium_package("<html>", kLinuxX64); }), "the Adoptium answer is not JSON");
}

}  // namespace
}  // namespace orv::core::java
