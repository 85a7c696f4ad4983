#include "app/dispatcher.hpp"

#include "app/args.hpp"

#include <variant>

namespace orv::app {

namespace {

CallScope scope_of(const CommandEntry& entry, const Call& call) {
  const auto* args = std::get_if<nlohmann::json>(&call.payload);
  return CallScope{entry.name, entry.keys, args, call.responder.get()};
}

core::runtime::Task<void> run_call(const CommandEntry* entry, Call call, Injected injected) {
  auto scope = scope_of(*entry, call);
  Reply reply = co_await entry->run(scope, injected);
  call.responder->answer(std::move(reply));
}

}  // namespace

Dispatcher::Dispatcher(core::runtime::Runtime& runtime, std::span<const CommandEntry> table)
    : runtime_(runtime), table_(table) {}

void Dispatcher::manage(std::shared_ptr<const AppState> state) { state_.store(std::move(state)); }

void Dispatcher::set_app_handle(std::shared_ptr<AppHandle> app) { app_.store(std::move(app)); }

bool Dispatcher::dispatch(Call&& call) {
  const CommandEntry* entry = find_command(table_, call.command);
  if (!entry) return false;
  Injected injected{state_.load(), app_.load()};
  if (entry->synchronous) {
    auto scope = scope_of(*entry, call);
    auto reply = entry->run_inline(scope, injected);
    call.responder->answer(std::move(reply));
    return true;
  }
  runtime_.spawn(run_call(entry, std::move(call), std::move(injected)));
  return true;
}

void invoke(Dispatcher& dispatcher, Call call) {
  auto responder = call.responder;
  std::string name = call.command;
  if (!dispatcher.dispatch(std::move(call))) responder->answer(Reply::error(command_not_found_text(name)));
}

}  // namespace orv::app
