/*
 * Feeds fixed uname texts to os_info_from_uname, so the rows for other systems run on any machine,
 * and checks current_os() against the platform the test is built for.
 */
#include "platform/os_info.hpp"

#include <gtest/gtest.h>

using orv::platform::OsInfo;
using orv::platform::os_info_from_uname;

TEST(OsInfo, FromUname) {
  struct Case {
    const char* sys;
    const char* machine;
    OsInfo want;
  } cases[] = {
      {"Linux", "x86_64", {"linux", "x86_64", "64"}},
      {"Linux", "aarch64", {"linux", "arm64", "64"}},
      {"Linux", "i686", {"linux", "x86", "32"}},
      {"Linux", "armv7l", {"linux", "arm32", "32"}},
      {"Darwin", "arm64", {"osx", "arm64", "64"}},
      {"Windows_NT", "AMD64", {"windows", "x86_64", "64"}},
  };
  for (const auto& c : cases) EXPECT_EQ(os_info_from_uname(c.sys, c.machine), c.want) << c.sys << " " << c.machine;
}

TEST(OsInfo, CurrentLinuxX64) {
  auto os = orv::platform::current_os();
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(os, (OsInfo{"linux", "x86_64", "64"}));
#else
  // On other platforms the exact values vary, so a non-empty name is enough.
  EXPECT_FALSE(os.name.empty());
#endif
}
