#pragma once
// Showing a folder in the desktop's file manager.

#include <filesystem>

namespace orv::platform {

// Starts the file manager on `folder` and returns at once, without waiting for the
// window. A file manager that cannot be started is ignored: the user simply sees no
// window. Never throws.
void open_in_file_manager(const std::filesystem::path& folder) noexcept;

}  // namespace orv::platform
