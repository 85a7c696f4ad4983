#pragma once
// The road of one page message through the shell, apart from the web view: a page's
// hello starts its load's session; a call of the current page passes the permission
// check, then goes to a plug-in or to the command dispatcher, which never learns which
// shell called it.

#include "app/dispatcher.hpp"
#include "app/shell/bridge.hpp"
#include "app/shell/permissions.hpp"
#include "app/shell/plugins.hpp"

#include <memory>
#include <string_view>

namespace orv::app::shell {

class PageCalls {
 public:
  PageCalls(Bridge& bridge, PluginHost& plugins, Dispatcher& dispatcher,
            std::shared_ptr<const AccessList> access, std::string window_label);

  // Main thread: one message of the page the view shows (the platform checked that it
  // is one of the application's own). A message that cannot be read, or a call of a
  // page that is no longer current, is never answered.
  void receive(std::string_view text, std::unique_ptr<ReplySlot> slot);

 private:
  Bridge& bridge_;
  PluginHost& plugins_;
  Dispatcher& dispatcher_;
  std::shared_ptr<const AccessList> access_;
  std::string window_label_;
};

}  // namespace orv::app::shell
