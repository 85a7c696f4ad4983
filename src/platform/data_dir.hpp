#pragma once
// Where the launcher keeps its files.

#include <filesystem>
#include <optional>

namespace orv::platform {

// The user's folder for application data, as the system names it (on Linux
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share), or nothing when
// it cannot be found.
std::optional<std::filesystem::path> user_data_dir();

// The user's Downloads folder, as the system names it (on Linux XDG_DOWNLOAD_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Downloads), or nothing when there is none. The
// folder need not exist.
std::optional<std::filesystem::path> user_downloads_dir();

// user_data_dir() joined with "Orvikan". Throws orv::Error "Could not determine data
// directory". The folder is not created here.
std::filesystem::path data_dir();

}  // namespace orv::platform
