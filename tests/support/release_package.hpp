#pragma once
// Stand-ins for self-update tests: a self-contained install whose program is a shell
// script that writes its version to the file named by its first argument, and release
// packages made with tar the way a release is packed.

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// Writes `folder`/orvikan (the stand-in program), the install marker and lib/<version>.txt.
void write_stand_in_install(const std::filesystem::path& folder, const std::string& version);

// A .tar.gz at `file` of `folder` itself (one top folder) or of its contents; `extra`
// goes to tar before the files. Returns `file`.
std::filesystem::path pack_folder(const std::filesystem::path& folder, const std::filesystem::path& file,
                                  bool with_top_folder = true, const std::vector<std::string>& extra = {});

// Runs the stand-in program and answers the version it wrote ("" when it did not run).
std::string stand_in_version(const std::filesystem::path& program);

}  // namespace orv::test
