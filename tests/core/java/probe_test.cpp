/*
 * Checks how a java program is examined: first its path, then the text it prints for -version,
 * then many programs probed together under one time limit. The parser is fed recorded outputs as
 * plain text, while the probe runs real processes, mostly small shell scripts that answer, fail,
 * stay silent or hang. A probe does not throw for a bad runtime. It gives one result per program,
 * holding either the install or the reason for the failure.
 */
#include "core/java/probe.hpp"

#include "support/error_of.hpp"
#include "support/java_runtime.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace orv::core::java {
namespace {

using ::testing::HasSubstr;
namespace stdfs = std::filesystem;

struct OutputCase {
  std::string name;
  std::string text;
  // Empty when the text must not be taken for a Java version at all.
  std::optional<JavaVersionInfo> expected;
};

TEST(JavaProbe, ReadsTheVersionOutputOfRealBuilds) {
  // The major is the first number of the quoted version, except in the old scheme, where it is the
  // second: 1.8.0_312 gives 8 and 17.0.15 gives 17. A suffix as in 21-ea is cut off. The
  // architecture is x64 when the output speaks of a 64-Bit VM, and x86 in the case that lacks
  // those words. The vendor comes from names in the text, with OpenJDK for a build that names
  // nobody.
  const std::vector<OutputCase> cases = {
      {"Debian OpenJDK 17",
       "openjdk version \"17.0.15\" 2025-04-15\n"
       "OpenJDK Runtime Environment (build 17.0.15+6-Debian-1deb12u1)\n"
       "OpenJDK 64-Bit Server VM (build 17.0.15+6-Debian-1deb12u1, mixed mode, sharing)\n",
       JavaVersionInfo{17, "Debian", "x64"}},
      {"Temurin 25",
       "openjdk version \"25.0.3\" 2026-04-21 LTS\n"
       "OpenJDK Runtime Environment Temurin-25.0.3+9 (build 25.0.3+9-LTS)\n"
       "OpenJDK 64-Bit Server VM Temurin-25.0.3+9 (build 25.0.3+9-LTS, mixed mode, sharing)\n",
       JavaVersionInfo{25, "Eclipse Adoptium", "x64"}},
      {"Temurin 8, old version scheme",
       "openjdk version \"1.8.0_312\"\n"
       "OpenJDK Runtime Environment (Temurin)(build 1.8.0_312-b07)\n"
       "OpenJDK 64-Bit Server VM (Temurin)(build 25.312-b07, mixed mode)\n",
       JavaVersionInfo{8, "Eclipse Adoptium", "x64"}},
      {"Oracle 8, 32-bit",
       "java version \"1.8.0_301\"\n"
       "Java(TM) SE Runtime Environment (build 1.8.0_301-b09)\n"
       "Java HotSpot(TM) Client VM (build 25.301-b09, mixed mode)\n",
       JavaVersionInfo{8, "Oracle", "x86"}},
      {"an early-access build after a tool-options notice",
       "Picked up JAVA_TOOL_OPTIONS: -Dfile.encoding=UTF-8\n"
       "openjdk version \"21-ea\" 2023-09-19\n"
       "OpenJDK Runtime Environment (build 21-ea+35-2513)\n"
       "OpenJDK 64-Bit Server VM (build 21-ea+35-2513, mixed mode, sharing)\n",
       JavaVersionInfo{21, "OpenJDK", "x64"}},
      {"Zulu with carriage returns",
       "openjdk version \"11.0.21\" 2023-10-17 LTS\r\n"
       "OpenJDK Runtime Environment Zulu11.68+17-CA (build 11.0.21+9-LTS)\r\n"
       "OpenJDK 64-Bit Server VM Zulu11.68+17-CA (build 11.0.21+9-LTS, mixed mode)\r\n",
       JavaVersionInfo{11, "Azul Zulu", "x64"}},
      {"no version line", "Error: could not find libjava.so\n", std::nullopt},
      {"a version that is no number", "openjdk version \"unknown\"\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_java_version_output(c.text), c.expected) << c.name;
}

TEST(JavaProbe, OnlyAnAbsoluteExecutableFileIsAJavaProgram) {
  test::TempDir dir;
  const auto program = test::write_script(dir / "jdk/bin/java", "exit 0");
  const auto plain = dir.write("jdk/bin/readme", "text");
  // A link to java is accepted, because the check looks at the file it leads to.
  stdfs::create_symlink(program, dir / "link-to-java");

  EXPECT_NO_THROW(check_java_executable(program));
  EXPECT_NO_THROW(check_java_executable(dir / "link-to-java"));
  // A relative path is refused for its form. It would otherwise depend on the folder the process
  // happens to run in.
  EXPECT_EQ(test::error_of([&] { check_java_executable("bin/java"); }), "Java path must be an absolute path: bin/java");
  EXPECT_EQ(test::error_of([&] { check_java_executable(dir / "none/java"); }),
            "Java executable not found: " + (dir / "none/java").string());
  EXPECT_EQ(test::error_of([&] { check_java_executable(dir / "jdk/bin"); }),
            "Java path is not an executable file: " + (dir / "jdk/bin").string());
  // The file exists but was written without execute permission, so it gets the same message as a
  // folder.
  EXPECT_EQ(test::error_of([&] { check_java_executable(plain); }),
            "Java path is not an executable file: " + plain.string());
}

TEST(JavaProbe, ProbesEveryRuntimeAtOnceWithinTheTimeOut) {
  test::TempDir dir;
  const auto good = test::write_fake_java(dir / "good", test::java_version_text("17.0.9"));
  // Java prints its version to the error stream, but this script uses standard output. The probe
  // has to read both.
  const auto on_stdout = test::write_script(dir / "stdout/bin/java", "echo 'openjdk version \"21.0.1\"'");
  // Ends with exit code 1, so the exit code is reported as the cause, where the silent script
  // below ends normally and is faulted for its missing version.
  const auto failing = test::write_fake_java(dir / "failing", "Error: broken\n", 1);
  const auto silent = test::write_fake_java(dir / "silent", "");
  // With exec, sleep takes the place of the shell, so the process that was started is itself the
  // one that hangs. Thirty seconds is far beyond the limit of 500 ms.
  const auto hanging = test::write_script(dir / "hanging/bin/java", "exec sleep 30");
  const auto hanging2 = test::write_script(dir / "hanging2/bin/java", "exec sleep 30");

  // Results keep the order of the programs given, so each index below belongs to the script at
  // that place. The missing program also takes a place, the seventh, instead of being left out or
  // ending the whole call.
  const auto results = probe_java_runtimes({good, on_stdout, failing, silent, hanging, hanging2, dir / "missing/java"},
                                           std::chrono::milliseconds(500));
  ASSERT_EQ(results.size(), 7u);
  // An assertion and not an expectation, because the next line dereferences the optional.
  ASSERT_TRUE(results[0].install);
  EXPECT_EQ(*results[0].install, (records::JavaInstall{good.string(), 17, "Eclipse Adoptium", "x64"}));
  ASSERT_TRUE(results[1].install);
  EXPECT_EQ(results[1].install->major_version, 21u);
  EXPECT_THAT(results[2].failure, HasSubstr("ended with exit code 1"));
  EXPECT_THAT(results[3].failure, HasSubstr("printed no version"));
  EXPECT_THAT(results[4].failure, HasSubstr("gave no answer within 500 ms"));
  EXPECT_THAT(results[5].failure, HasSubstr("gave no answer within 500 ms"));
  EXPECT_THAT(results[6].failure, HasSubstr("Java executable not found"));
}

TEST(JavaProbe, TheMachinesOwnJdkAnswers) {
  // The scripts above only imitate java, so one real JDK confirms that actual output is
  // understood. The test fails, and is not skipped, on a machine without one.
  auto jdk = test::system_jdk();
  ASSERT_TRUE(jdk) << "no JDK on this machine (scripts/install-deps.sh installs one)";
  const auto results = probe_java_runtimes({*jdk / "bin/java"});
  ASSERT_TRUE(results[0].install) << results[0].failure;
  EXPECT_GE(results[0].install->major_version, 8u);
  EXPECT_EQ(results[0].install->arch, "x64");
}

}  // namespace
}  // namespace orv::core::java
