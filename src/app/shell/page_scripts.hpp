#pragma once
// The scripts the shell puts into every page of its window at document start
// (docs/bridge.md): in the page's own world the global __VAMON_INTERNALS__, the
// drag-region script, the link script and the dialog script; in a script world of the
// shell's own, the relay that alone can reach the shell's message handler, and only
// from a top-level page of the application's scheme.

#include <string>
#include <string_view>

namespace orv::app::shell {

inline constexpr std::string_view app_scheme = "orvikan";
inline constexpr std::string_view app_origin = "orvikan://localhost";
inline constexpr std::string_view message_handler = "orvikan";  // window.webkit.messageHandlers.<name>
inline constexpr std::string_view relay_world = "orvikan-bridge";

// The page world's scripts, in order: __VAMON_INTERNALS__ (for the window `label`),
// drag region, links opened by the shell, alert and confirm as native dialogs.
std::string page_world_script(std::string_view label);

// The relay for the shell's own script world.
std::string relay_script();

// The code that hands `batch` (a JSON array) to the page `page`, run in the relay's world.
std::string delivery_script(std::string_view page, std::string_view batch);

}  // namespace orv::app::shell
