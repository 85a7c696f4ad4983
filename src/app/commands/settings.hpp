#pragma once
// Commands of the data directory.

#include "app/commands/common.hpp"

namespace orv::app::commands {

Task<std::string> get_data_dir(const AppState& state);
Task<std::string> open_data_dir(const AppState& state);

}  // namespace orv::app::commands
