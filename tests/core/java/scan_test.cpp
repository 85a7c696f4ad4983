/*
 * Checks the search for runtimes in the java folder and the choice of the newest among them. The
 * scan looks into each folder for bin/java, runs what it finds and keeps those that answer,
 * ordered by path. Broken or hanging runtimes cost a log line and not the scan. Each test fills
 * the folder with scripts that imitate java, or with a link to the machine's JDK, before it scans.
 */
#include "core/java/scan.hpp"

#include "core/runtime/runtime.hpp"
#include "support/java_runtime.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orv::core::java {
namespace {

namespace stdfs = std::filesystem;
using records::JavaInstall;
using ::testing::ElementsAre;
using ::testing::Field;

const platform::OsInfo kLinux{"linux", "x86_64", "64"};

class JavaScan : public test::DataDirTest {
 protected:
  // Tests with a program that hangs pass a shorter limit, so that they do not wait for the default
  // one.
  std::vector<JavaInstall> scan(std::chrono::milliseconds timeout = default_probe_timeout) {
    return rt_.block_on(scan_java_installs(data_dir(), kLinux, timeout));
  }
  stdfs::path java() const { return data_dir() / "java"; }
  runtime::Runtime rt_{{.workers = 2, .blocking_threads = 4}};
};

TEST_F(JavaScan, AMissingOrEmptyFolderHasNoRuntimes) {
  EXPECT_TRUE(scan().empty());
  stdfs::create_directories(java());
  EXPECT_TRUE(scan().empty());
}

TEST_F(JavaScan, FindsEachRuntimeFolderThatAnswers) {
  // The letters in front of the names fix the expected order. This folder is written first, yet
  // a-by-hand comes before it in the result.
  test::write_fake_java(java() / "b-temurin-17", test::java_version_text("17.0.9"));
  // One folder further down, as an archive unpacked by hand leaves it.
  test::write_fake_java(java() / "a-by-hand/jdk-21.0.1+12-jre", test::java_version_text("21.0.1"));
  test::write_fake_java(java() / "c-mac/Contents/Home", test::java_version_text("1.8.0_312"));
  test::write_fake_java(java() / "d-broken", "Error: no libjvm\n", 1);
  // This program would answer correctly, so its absence from the result can only come from the
  // leading dot, which marks a folder still being unpacked.
  test::write_fake_java(java() / ".unpacking-in-progress", test::java_version_text("11.0.2"));
  test::write_script(java() / "e-stuck/bin/java", "exec sleep 30");
  stdfs::create_directories(java() / "f-empty");
  test::write_script(java() / "notes.txt", "not a runtime folder");
  // Must exist before the scan starts, since it is the scan that logs the runtimes it gives up on.
  test::LogCapture logs;

  const auto found = scan(std::chrono::milliseconds(1500));
  EXPECT_THAT(found, ElementsAre(Field(&JavaInstall::path, (java() / "a-by-hand/jdk-21.0.1+12-jre/bin/java").string()),
                                 Field(&JavaInstall::path, (java() / "b-temurin-17/bin/java").string()),
                                 Field(&JavaInstall::path, (java() / "c-mac/Contents/Home/bin/java").string())));
  EXPECT_EQ(found[0].major_version, 21u);
  EXPECT_EQ(found[2].major_version, 8u);
  EXPECT_TRUE(logs.contains("d-broken/bin/java -version ended with exit code 1"));
  EXPECT_TRUE(logs.contains("e-stuck/bin/java -version gave no answer"));
}

TEST_F(JavaScan, FindsTheMachinesJdkLinkedIntoTheFolder) {
  auto jdk = test::system_jdk();
  ASSERT_TRUE(jdk) << "no JDK on this machine (scripts/install-deps.sh installs one)";
  stdfs::create_directories(java());
  // The reported path keeps the name of the link and is not resolved to the JDK behind it, so it
  // stays below the java folder.
  stdfs::create_directory_symlink(*jdk, java() / "system");
  const auto found = scan();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, (java() / "system/bin/java").string());
  EXPECT_GE(found[0].major_version, 17u);
}

// Among equals the last one wins: with 21 at a and at c, the result is c. This differs from
// choose_java, which takes the first of equals. An empty list gives no install.
TEST(NewestJavaInstall, TakesTheHighestMajorAndTheLastAmongEquals) {
  auto install = [](std::string path, std::uint32_t major) { return JavaInstall{std::move(path), major, "v", "x64"}; };
  EXPECT_FALSE(newest_java_install({}));
  EXPECT_EQ(newest_java_install({install("a", 17), install("b", 21), install("c", 8)})->path, "b");
  EXPECT_EQ(newest_java_install({install("a", 21), install("b", 17), install("c", 21)})->path, "c");
  EXPECT_EQ(newest_java_install({install("only", 8)})->path, "only");
}

}  // namespace
}  // namespace orv::core::java
