#pragma once
// What every command file uses.

#include "app/args.hpp"
#include "app/channel.hpp"
#include "app/front_end.hpp"
#include "app/state.hpp"
#include "base/error.hpp"
#include "core/runtime/task.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app::commands {

using core::runtime::Task;

// The answer of a command whose subsystem is not built yet.
[[noreturn]] inline void not_available(std::string_view command) { throw Error(not_available_text(command)); }

}  // namespace orv::app::commands
