/*
 * Checks which request paths resolve to a file below the data directory and which are refused. The
 * fixture builds a small tree of files inside and outside that directory, with symbolic links
 * leading both ways. Requests are percent-encoded first, then given to resolve_local_file, which
 * yields a path, and to open_local_file, which yields a descriptor that the test has to close. The
 * last test feeds the path helpers literal paths that the fixture does not create.
 */
#include "app/shell/linux/local_file.hpp"
#include "app/shell/local_files.hpp"
#include "support/temp_dir.hpp"
#include "support/uri_component.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace orv::app::shell {
namespace {

namespace stdfs = std::filesystem;

// The request path convertFileSrc makes for an absolute path.
std::string request_for(const stdfs::path& path) { return "/" + test::encode_uri_component(path.native()); }

class LocalFiles : public ::testing::Test {
 protected:
  LocalFiles() {
    data_ = dir_ / "Orvikan";
    dir_.write("Orvikan/instances/Pack/icon.png", "png");
    dir_.write("Orvikan/screens/a b ü.png", "shot");
    dir_.write("outside/secret.txt", "secret");
    // Two links leave the data directory, one as a file and one as a folder in the middle of a
    // path, while a third stays inside. Refusal therefore has to depend on where a link ends, not
    // on its being a link.
    stdfs::create_symlink(dir_ / "outside/secret.txt", data_ / "link-out.png");
    stdfs::create_symlink(dir_ / "outside", data_ / "dir-out");
    stdfs::create_symlink(data_ / "instances/Pack/icon.png", data_ / "link-in.png");
  }
  test::TempDir dir_{"orvikan-files"};
  stdfs::path data_;
};

TEST_F(LocalFiles, OnlyRegularFilesInsideTheDataDirectoryAreServed) {
  struct Case {
    std::string request;
    // The path after links are followed, so link-in.png is expected as instances/Pack/icon.png;
    // nullopt means refused.
    std::optional<stdfs::path> served;
  } cases[] = {
      {request_for(data_ / "instances/Pack/icon.png"), data_ / "instances/Pack/icon.png"},
      {request_for(data_ / "screens/a b ü.png"), data_ / "screens/a b ü.png"},
      {request_for(data_ / "link-in.png"), data_ / "instances/Pack/icon.png"},
      {request_for(dir_ / "outside/secret.txt"), std::nullopt},
      {request_for(data_ / "../outside/secret.txt"), std::nullopt},
      {request_for(data_ / "link-out.png"), std::nullopt},
      {request_for(data_ / "dir-out/secret.txt"), std::nullopt},
      {request_for(data_ / "instances"), std::nullopt},  // a folder
      {request_for(data_ / "missing.png"), std::nullopt},
      {"/relative%2Fpath.png", std::nullopt},
      {"/", std::nullopt},
      {request_for("/etc/passwd"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto served = resolve_local_file(data_, c.request);
    EXPECT_EQ(served, c.served) << c.request;
    auto opened = open_local_file(data_, c.request);
    // Opening must agree with resolving on each row, or a path refused by one could still be
    // served by the other.
    EXPECT_EQ(opened.has_value(), c.served.has_value()) << c.request;
    if (opened) ::close(opened->fd);
  }
}

TEST_F(LocalFiles, TheDataDirectoryMayItselfBeReachedThroughALink) {
  stdfs::create_symlink(data_, dir_ / "data-link");
  // The expected path is spelled through data_, so the link in the root must be followed before
  // the two are compared.
  auto served = resolve_local_file(dir_ / "data-link", request_for(dir_ / "data-link/instances/Pack/icon.png"));
  EXPECT_EQ(served, data_ / "instances/Pack/icon.png");
  EXPECT_FALSE(resolve_local_file(dir_ / "data-link", request_for(data_ / "link-out.png")).has_value());
}

TEST_F(LocalFiles, TheOpenedFileCarriesItsSizeAndType) {
  auto opened = open_local_file(data_, request_for(data_ / "screens/a b ü.png"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->size, 4);
  EXPECT_EQ(opened->content_type, "image/png");
  // Eight zeroed bytes for a file of four leave a terminator behind "shot", which EXPECT_STREQ
  // needs.
  char buf[8] = {};
  EXPECT_EQ(::read(opened->fd, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "shot");
  ::close(opened->fd);
  // With an empty data directory nothing is served, even though the file exists.
  EXPECT_FALSE(open_local_file({}, request_for(data_ / "screens/a b ü.png")).has_value());
}

TEST(LocalFilePaths, PartsAreComparedWhole) {
  EXPECT_TRUE(lies_inside("/data/Orvikan", "/data/Orvikan/a.png"));
  EXPECT_TRUE(lies_inside("/data/Orvikan/", "/data/Orvikan/a.png"));
  EXPECT_TRUE(lies_inside("/data/Orvikan", "/data/Orvikan"));
  // Orvikan2 begins with the same characters as Orvikan but is a different path part, so a plain
  // string prefix test would wrongly accept it.
  EXPECT_FALSE(lies_inside("/data/Orvikan", "/data/Orvikan2/a.png"));
  EXPECT_FALSE(lies_inside("/data/Orvikan", "/data"));
  EXPECT_EQ(local_file_path("/%2Fhome%2Fu%2Fa%20b.png"), stdfs::path("/home/u/a b.png"));
  // %00 decodes to a NUL, at which system calls would cut the path short.
  EXPECT_FALSE(local_file_path("/%2Fa%00b").has_value());
}

}  // namespace
}  // namespace orv::app::shell
