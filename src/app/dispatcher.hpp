#pragma once
// dispatch_command: finds a call's command by name and starts it. Every command but the
// synchronous one runs as a task of its own on the runtime, with no ordering between
// tasks; nothing waits for it and nothing cancels it. A call is answered exactly once.

#include "app/command_table.hpp"
#include "app/front_end.hpp"
#include "app/state.hpp"
#include "core/runtime/runtime.hpp"

#include <atomic>
#include <memory>
#include <span>
#include <string_view>

namespace orv::app {

class Dispatcher {
 public:
  explicit Dispatcher(core::runtime::Runtime& runtime, std::span<const CommandEntry> table = command_table());
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Registers the shared state and the application handle; the set-up hook calls this
  // once, before any call is dispatched.
  void manage(std::shared_ptr<const AppState> state);
  void set_app_handle(std::shared_ptr<AppHandle> app);
  std::shared_ptr<const AppState> state() const { return state_.load(); }
  // The runtime the commands run on, for a front end's own background work.
  core::runtime::Runtime& runtime() const { return runtime_; }

  // True when a command of this name exists and has taken the call over (and will answer
  // it). False leaves `call` as it was, unanswered: the front end then answers with
  // command_not_found_text(). Never waits for a command's work.
  bool dispatch(Call&& call);

 private:
  core::runtime::Runtime& runtime_;
  std::span<const CommandEntry> table_;
  std::atomic<std::shared_ptr<const AppState>> state_;
  std::atomic<std::shared_ptr<AppHandle>> app_;
};

// What a front end does with each call: dispatch it, or answer "Command X not found".
void invoke(Dispatcher& dispatcher, Call call);

}  // namespace orv::app
