/*
 * Feeds JSON texts to read_release and looks up packages in the result. A description either lists
 * packages by platform or carries a single one at the top level, and package_for hides that
 * difference from the caller. Anything that cannot be read gives one fixed error text, while a
 * platform without a package has its own, raised only at the lookup.
 */
#include "core/update/release.hpp"

#include "support/error_of.hpp"

#include <gtest/gtest.h>

namespace orv::core::update {
namespace {

using test::error_of;

TEST(ReleaseDescription, BothPackageFormsAreRead) {
  auto per_platform = read_release(R"({"version":"0.1.0","notes":"Fixes","pub_date":"2025-06-01T10:00:00Z",
      "platforms":{"linux-x86_64":{"url":"https://example.org/l.tar.gz","signature":"c2ln"},
                   "windows-x86_64":{"url":"https://example.org/w.msi","signature":"d2lu"}}})");
  EXPECT_EQ(per_platform.version, "0.1.0");
  EXPECT_EQ(per_platform.notes, "Fixes");
  EXPECT_EQ(per_platform.pub_date, "2025-06-01T10:00:00Z");
  EXPECT_EQ(per_platform.package_for("linux-x86_64").url, "https://example.org/l.tar.gz");
  EXPECT_EQ(per_platform.package_for("linux-x86_64").signature, "c2ln");
  // read_release has already succeeded here: a release that lacks this platform is still a
  // readable one.
  EXPECT_EQ(error_of([&] { per_platform.package_for("linux-aarch64"); }),
            "The release has no package for the platform linux-aarch64");

  auto top_level = read_release(R"({"version":"0.1.0","url":"https://example.org/p.tar.gz","signature":"c2ln"})");
  EXPECT_EQ(top_level.notes, std::nullopt);
  EXPECT_EQ(top_level.pub_date, std::nullopt);
  // A package at the top level is not tied to a platform, so it answers for whatever key is asked,
  // even "k" below.
  EXPECT_EQ(top_level.package_for("linux-x86_64").url, "https://example.org/p.tar.gz");
  // A missing signature is kept as none; the download refuses it.
  EXPECT_EQ(read_release(R"({"version":"0.1.0","url":"https://x/p"})").package_for("k").signature, "");
  // Only the first two values make up the key; the third does not show in it.
  EXPECT_EQ(platform_key({"linux", "x86_64", "64"}), "linux-x86_64");
}

TEST(ReleaseDescription, UnreadableDescriptionsGiveOneText) {
  // Several rows have no signature, but that alone is accepted, as the test above shows, so they
  // fail for their other defect. 010 is no JSON number because of its leading zero, and v0.1.0 is
  // no exact version.
  for (const char* bad : {
           "", "not json", "[]", R"("0.1.0")", R"({"url":"https://x/p","signature":"s"})",
           R"({"version":"v0.1.0","url":"https://x/p"})", R"({"version":010,"url":"https://x/p"})",
           R"({"version":"0.1.0"})",                                            // no package at all
           R"({"version":"0.1.0","notes":5,"url":"https://x/p"})",              // notes of the wrong kind
           R"({"version":"0.1.0","pub_date":"yesterday","url":"https://x/p"})",  // a date that is no date
           R"({"version":"0.1.0","platforms":[]})",
           R"({"version":"0.1.0","platforms":{"linux-x86_64":"https://x/p"}})",
           R"({"version":"0.1.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
           R"({"version":"0.1.0","url":7})",
       })
    EXPECT_EQ(error_of([&] { read_release(bad); }), "Could not fetch a valid release JSON from the remote") << bad;
}

}  // namespace
}  // namespace orv::core::update
