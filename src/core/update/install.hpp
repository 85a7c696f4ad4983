#pragma once
// Installing a verified update package over the running program's install, the
// platform's part of self-update. On Linux the package is a .tar.gz of the install
// folder (the program file and the files it needs beside it, at the top or in one
// folder), and only a self-contained install is updated: a folder that holds the
// program and the marker file, and that this user may write, with its parent. The
// package is unpacked beside the install and swapped in by rename; the old copy stays
// beside it until the restarted program removes it.

#include "core/update/updater.hpp"

#include <filesystem>
#include <string_view>

namespace orv::core::update {

// The file in a self-contained install folder that says the launcher may replace the
// folder whole; every release package carries it.
inline constexpr std::string_view install_marker = "self-contained.txt";

struct InstallTarget {
  std::filesystem::path program;  // the program file; its folder is the install
};

// Unpacks `package` and swaps it in for the install. Nothing of the install changes
// unless the whole package unpacked and holds the program file and the marker; a failed
// swap leaves the old install where it was. One install at a time per folder, across
// processes. Throws orv::Error: "Orvikan cannot update itself here: <folder> is not a
// self-contained install; update it the way it was installed", "... <folder> is
// read-only for this user; ...", the archive's and the file system's texts.
void install_package(const VerifiedPackage& package, const InstallTarget& target);

// Removes the copy an earlier update left beside the install, and staging folders of
// killed runs. Errors are only logged.
void remove_previous_install(const InstallTarget& target);

}  // namespace orv::core::update
