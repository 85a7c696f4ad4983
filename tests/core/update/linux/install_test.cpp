#include "core/update/install.hpp"

#include "base/fs.hpp"
#include "support/error_of.hpp"
#include "support/release_package.hpp"
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace orv::core::update {
namespace {

namespace stdfs = std::filesystem;
using test::error_of;
using test::stand_in_version;

// Everything below `dir`: files with their contents, folders, links with their targets.
std::map<std::string, std::string> tree(const stdfs::path& dir) {
  std::map<std::string, std::string> out;
  // The error_code forms do not throw: a folder that is missing gives an empty map, and a walk
  // that fails midway ends there.
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto rel = it->path().lexically_relative(dir).string();
    // Links are asked for first because is_directory follows them: a link to a folder would
    // otherwise be listed as a folder and its target lost. The iterator itself does not descend
    // into linked folders by default.
    if (it->is_symlink()) {
      out[rel] = "-> " + stdfs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "<folder>";
    } else {
      out[rel] = fs::read_file(it->path());
    }
  }
  return out;
}

class SelfInstallTest : public ::testing::Test {
 protected:
  SelfInstallTest() { test::write_stand_in_install(install_, "0.0.3"); }

  // The destructor body runs before any member is destroyed, so the modes are back before dir_
  // goes, even when a test stopped early at a failed ASSERT.
  ~SelfInstallTest() override {
    // Give the folders back their write bits, so the temporary folder can go.
    for (const auto& p : {apps_, install_}) ::chmod(p.c_str(), 0755);
  }

  static void write(const stdfs::path& path, const std::string& content, mode_t mode = 0644) {
    stdfs::create_directories(path.parent_path());
    fs::write_atomic(path, content, stdfs::perms(mode));
  }

  // The new release's install folder.
  stdfs::path release_folder(const std::string& name = "release") {
    // `name` only picks the parent folder. The last part stays orvikan, which is the top folder an
    // archive gets when the folder itself is packed.
    const auto folder = dir_ / name / "orvikan";
    test::write_stand_in_install(folder, "0.1.0");
    return folder;
  }

  // A package made with tar: of `folder`'s contents, or of the folder itself.
  VerifiedPackage pack(const stdfs::path& folder, bool with_top_folder, const std::vector<std::string>& extra = {}) {
    // The counter gives package-1.tar.gz, package-2.tar.gz and so on, so a later package in the
    // same test cannot overwrite an earlier one that is still open. `extra` goes on to pack_folder
    // as further tar options.
    const auto file = dir_ / ("package-" + std::to_string(++packages_) + ".tar.gz");
    return package_of(test::pack_folder(folder, file, with_top_folder, extra));
  }

  static VerifiedPackage package_of(const stdfs::path& file) {
    return VerifiedPackage(file, ::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  }

  // The order of these members matters: apps_, install_ and target_ are each built from the one
  // before, and the constructor body then writes into install_.
  test::TempDir dir_;
  stdfs::path apps_ = dir_ / "apps";
  stdfs::path install_ = apps_ / "orvikan";
  InstallTarget target_{install_ / "orvikan"};
  int packages_ = 0;
};

TEST_F(SelfInstallTest, ASelfContainedInstallIsSwappedAndTheOldCopyGoesAtTheNextStart) {
  for (bool with_top_folder : {false, true}) {
    const auto before = tree(install_);
    // Each round needs a folder of its own, since create_symlink fails when lib/latest is already
    // there.
    const auto release = release_folder(with_top_folder ? "a" : "b");
    stdfs::create_symlink("0.1.0.txt", release / "lib" / "latest");  // a link inside is kept
    install_package(pack(release, with_top_folder), target_);
    EXPECT_EQ(stand_in_version(target_.program), "0.1.0") << with_top_folder;
    auto after = tree(install_);
    // count looks without inserting. The [] lookups below would add a missing key with empty text,
    // and the comparison of the trees after the cleanup would then fail too.
    EXPECT_EQ(after.count("lib/0.0.3.txt"), 0u);
    EXPECT_EQ(after["lib/0.1.0.txt"], "files of 0.1.0\n");
    EXPECT_EQ(after["lib/latest"], "-> 0.1.0.txt");
    // Beside the install only the old copy, whole.
    const auto old_copy = apps_ / ".orvikan.old";
    EXPECT_EQ(tree(old_copy), before);
    // Exactly two entries, the install and its old copy, so no unpacking folder or other leftover
    // stays in apps.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(apps_), stdfs::directory_iterator()), 2);

    remove_previous_install(target_);
    EXPECT_FALSE(stdfs::exists(old_copy));
    EXPECT_EQ(tree(install_), after);
    // Back to the old release for the next round.
    stdfs::remove_all(install_);
    // The install is removed and written anew, not written over, or files of 0.1.0 would show up
    // in the next round's `before`.
    test::write_stand_in_install(install_, "0.0.3");
  }
}

TEST_F(SelfInstallTest, InstallsThatAreNotOursOrReadOnlyAreRefusedUnchanged) {
  // The snapshot is taken after packing because release_folder and pack add files below dir_
  // themselves. It covers the whole temporary directory, so a stray file anywhere in it counts as
  // a change.
  auto refused = [&](const std::function<void()>& arrange, const std::string& why) {
    arrange();
    auto package = pack(release_folder(), false);
    const auto with_package = tree(dir_.path());
    EXPECT_EQ(error_of([&] { install_package(package, target_); }),
              "Orvikan cannot update itself here: " + install_.string() + " " + why +
                  "; update it the way it was installed");
    EXPECT_EQ(tree(dir_.path()), with_package) << why;
  };
  // Mode 0555 keeps reading and searching allowed, so tree can still list the install while
  // nothing can be written in it.
  refused([&] { ::chmod(install_.c_str(), 0555); }, "is read-only for this user");
  ::chmod(install_.c_str(), 0755);
  // Here the install itself is writable but its parent is not. Renaming a folder changes the
  // entries of its parent, so this must be refused as well; the message still names the install
  // folder.
  refused([&] { ::chmod(apps_.c_str(), 0555); }, "is read-only for this user");
  ::chmod(apps_.c_str(), 0755);
  // This case comes last because the marker is not put back.
  refused([&] { stdfs::remove(install_ / install_marker); }, "is not a self-contained install");
}

TEST_F(SelfInstallTest, BadPackagesLeaveTheInstallWhole) {
  const auto outside = dir_ / "outside";
  stdfs::create_directories(outside);
  // Each case spoils a release folder of its own and packs it.
  int n = 0;
  // `spoil` works on a complete release, so every package built here differs from a good one only
  // in what its case changes.
  auto packed = [&](const std::function<void(const stdfs::path&)>& spoil, const std::vector<std::string>& extra = {}) {
    const auto release = release_folder("case-" + std::to_string(++n));
    spoil(release);
    return pack(release, false, extra);
  };
  // `package` is a function so that each archive is built only when its case runs. `error` is the
  // start of the expected message, not always the whole of it.
  struct Case {
    const char* name;
    std::function<VerifiedPackage()> package;
    std::string error;
  };
  std::vector<Case> cases{
      {"not a tar.gz",
       [&] {
         write(dir_ / "garbage.tar.gz", "\x1f\x8b this is no gzip stream");
         return package_of(dir_ / "garbage.tar.gz");
       },
       "The update package cannot be unpacked: "},
      {"no program", [&] { return packed([](auto& r) { stdfs::remove(r / "orvikan"); }); },
       "The update package holds no program file orvikan"},
      {"a program that does not run", [&] { return packed([](auto& r) { ::chmod((r / "orvikan").c_str(), 0644); }); },
       "The update package holds no program file orvikan"},
      {"no marker", [&] { return packed([](auto& r) { stdfs::remove(r / install_marker); }); },
       "The update package is not a self-contained install: it has no self-contained.txt"},
      {"an entry that climbs out",
       [&] { return packed([](auto&) {}, {"--transform=s,^./lib/0.1.0.txt,../../outside/evil,"}); },
       "The update package cannot be unpacked: an entry leaves its folder: ../../outside/evil"},
      {"a link out of the package",
       [&] { return packed([](auto& r) { stdfs::create_symlink("../../outside", r / "lib" / "out"); }); },
       "The update package cannot be unpacked: a link leads out of it: lib/out"},
      {"a link that climbs through another",
       [&] {
         // here -> . is harmless alone, but here/.. is the folder above the package.
         return packed([](auto& r) {
           stdfs::create_symlink(".", r / "here");
           // As plain text here/.. shortens to the package folder itself, but the file system
           // first follows `here` to that folder and then goes up to its parent.
           stdfs::create_symlink("here/..", r / "up");
         });
       },
       "The update package cannot be unpacked: a link leads out of it: up"},
      {"a named pipe", [&] { return packed([](auto& r) { ::mkfifo((r / "pipe").c_str(), 0644); }); },
       "The update package cannot be unpacked: an entry is neither a file, a folder nor a link: pipe"},
  };
  for (auto& c : cases) {
    auto package = c.package();
    // Taking apps_ rather than install_ also catches leftovers beside the install. The packages
    // and release folders lie outside it.
    const auto before = tree(apps_);
    const std::string error = error_of([&] { install_package(package, target_); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
    EXPECT_EQ(tree(apps_), before) << c.name;
    // `outside` was created beforehand, so an entry or link that got out would find a real folder
    // to write to.
    EXPECT_TRUE(stdfs::is_empty(outside)) << c.name;
  }
}

TEST_F(SelfInstallTest, AForeignOldCopyOrASecondInstallStopsTheUpdate) {
  auto package = pack(release_folder(), false);
  stdfs::create_directories(apps_ / ".orvikan.old" / "someone's");
  EXPECT_EQ(error_of([&] { install_package(package, target_); }),
            "cannot replace " + (apps_ / ".orvikan.old").string() + ": it is not a copy of this install");
  stdfs::remove_all(apps_ / ".orvikan.old");

  // flock locks belong to the open file, not to the process, so this lock stands in the way of
  // install_package in the same process. Closing the only descriptor releases it.
  const int held = ::open(apps_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(error_of([&] { install_package(package, target_); }), "Another update of this Orvikan install is running");
  ::close(held);
  EXPECT_EQ(stand_in_version(target_.program), "0.0.3");
  // The same package object installs after two refusals: a refused attempt does not use it up.
  install_package(package, target_);
  EXPECT_EQ(stand_in_version(target_.program), "0.1.0");
}

}  // namespace
}  // namespace orv::core::update
