#include "core/archive/zip_reader.hpp"

#include "support/error_of.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <gtest/gtest.h>

namespace orv::core::archive {
namespace {

using test::error_of;
using test::make_zip;
using test::TempDir;

TEST(ZipReader, WalksForwardAndReadsWhatItIsAskedFor) {
  TempDir dir;
  auto path = dir.write("a.zip", make_zip({{"dir/", "", true},
                                           {"dir/a.txt", "alpha"},
                                           {"b.txt", std::string(100000, 'b')},
                                           {"c.txt", "gamma"}}));
  ZipReader zip(path);
  auto first = zip.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "dir/");
  EXPECT_TRUE(first->directory);
  auto b = zip.find("b.txt");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->index, 2u);
  EXPECT_EQ(b->size, 100000u);
  EXPECT_FALSE(b->directory);
  EXPECT_EQ(zip.read_all(100000), std::string(100000, 'b'));
  auto c = zip.next();
  ASSERT_TRUE(c);
  zip.check_readable();
  EXPECT_FALSE(zip.next());
  EXPECT_FALSE(zip.find("a.txt"));

  EXPECT_EQ(read_entry(path, "dir/a.txt", 5), "alpha");
  EXPECT_EQ(error_of([&] { read_entry(path, "dir/a.txt", 4); }), "dir/a.txt is larger than 4 bytes");
  EXPECT_EQ(error_of([&] { read_entry(path, "a.txt", 5); }), "specified file not found in archive");
}

// Tests run in the "C" locale, where libarchive alone gives no name for these.
TEST(ZipReader, GivesNamesAsUtf8AndTellsLinksApart) {
  TempDir dir;
  auto path = dir.write("a.zip", make_zip({{"Welt ä/level.dat", "x"}, {"mods/link", "", false, false, "/etc"}}));
  ZipReader zip(path);
  auto named = zip.next();
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "Welt ä/level.dat");
  EXPECT_FALSE(named->link);
  auto link = zip.next();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, "mods/link");
  EXPECT_TRUE(link->link);
}

TEST(ZipReader, RefusesAnEntryCompressedInAnUnknownWay) {
  TempDir dir;
  std::string bytes = make_zip({{"a.txt", "alpha"}});
  test::set_zip_method(bytes, "a.txt", 17);
  ZipReader zip(dir.write("a.zip", bytes));
  ASSERT_TRUE(zip.next());
  EXPECT_EQ(error_of([&] { zip.check_readable(); }), "unsupported Zip archive: Unsupported ZIP compression method (17: reserved)");
}

}  // namespace
}  // namespace orv::core::archive
