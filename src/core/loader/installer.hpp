#pragma once
// Running a Forge or NeoForge installer program on the data directory: the installer
// writes the loader's version folder and libraries there itself. Its messages name
// NeoForge for both loaders.
//
//   co_await ensure_launcher_profiles(data_dir);
//   co_await run_forge_installer(java, installer, data_dir);

#include "core/runtime/task.hpp"
#include "platform/process.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core::loader {

// The file such installers expect in the folder they install into, as it is made when
// absent: these 41 bytes, without blanks or a line end.
inline constexpr std::string_view launcher_profiles_name = "launcher_profiles.json";
inline constexpr std::string_view launcher_profiles_text = R"({"profiles":{},"settings":{},"version":3})";

// Makes <data dir>/launcher_profiles.json when it cannot be seen (a file that is there,
// whatever it holds, is neither read nor changed). The new file is renamed into place,
// so a link left at the name is replaced, never written through.
// Errors: "IO error: <system text>".
runtime::Task<void> ensure_launcher_profiles(std::filesystem::path data_dir);

// The detail of a failed run: "exit code <n>" (a child ended by a signal shows the
// signal's number negated), then " — <line>" with the last standard-error line, if any.
std::string installer_exit_detail(const platform::ExitStatus& status, const std::optional<std::string>& last_error_line);

// Runs `<java> -Djava.awt.headless=true -jar <installer> --installClient <data dir>` in the
// data directory, standard input on the null device, and reads both streams to their
// ends while it runs, line by line: standard output logged at debug, standard error at
// warn (each line made valid UTF-8), the last standard-error line kept.
// Errors: "Launch error: Failed to start NeoForge installer: <system text>",
// "Launch error: NeoForge installer error: <system text>" when it cannot be waited for,
// "Launch error: Installer fehlgeschlagen: <installer_exit_detail>" when it fails.
runtime::Task<void> run_forge_installer(std::filesystem::path java, std::filesystem::path installer,
                                        std::filesystem::path data_dir);

}  // namespace orv::core::loader
