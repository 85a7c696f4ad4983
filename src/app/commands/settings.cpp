#include "app/commands/settings.hpp"

#include "core/runtime/blocking.hpp"
#include "platform/file_manager.hpp"

namespace orv::app::commands {

// The path's own bytes; the JSON writer turns any that are not UTF-8 into U+FFFD.
Task<std::string> get_data_dir(const AppState& state) { co_return state.data_dir.native(); }

Task<std::string> open_data_dir(const AppState& state) {
  std::string text = state.data_dir.native();
  const std::filesystem::path& dir = state.data_dir;
  co_await core::runtime::spawn_blocking([&dir] { platform::open_in_file_manager(dir); });
  co_return text;
}

}  // namespace orv::app::commands
