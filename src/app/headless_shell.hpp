#pragma once
// A shell without a window: runs the set-up hook and returns. The program uses it until
// the desktop shell exists.

#include "app/startup.hpp"

namespace orv::app {

class HeadlessShell final : public Shell {
 public:
  int run(AppContext, const std::function<void()>& setup, Dispatcher&) override {
    setup();
    return 0;
  }
};

}  // namespace orv::app
