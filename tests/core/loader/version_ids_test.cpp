/*
 * Pins the text of the version id built for each loader, which installs use as folder and file
 * name.
 */
#include "core/loader/version_ids.hpp"

#include <gtest/gtest.h>

namespace loader = orv::core::loader;

TEST(LoaderVersionIds, Rules) {
  EXPECT_EQ(loader::forge_version_id("1.20.1-47.2.0"), "1.20.1-forge-47.2.0");
  // The game version ends at the first dash, so 10.13.4.1614-1.7.10 stays together behind it.
  EXPECT_EQ(loader::forge_version_id("1.7.10-10.13.4.1614-1.7.10"), "1.7.10-forge-10.13.4.1614-1.7.10");
  EXPECT_EQ(loader::forge_version_id("47.2.0"), "forge-47.2.0");
  EXPECT_EQ(loader::fabric_version_id("1.20.1", "0.15.11"), "fabric-loader-0.15.11-1.20.1");
  EXPECT_EQ(loader::quilt_version_id("1.20.4", "0.24.0"), "quilt-loader-0.24.0-1.20.4");
  EXPECT_EQ(loader::neoforge_version_id("20.4.80"), "neoforge-20.4.80");
}
