/*
 * Takes a message through a fixed order: read it, match it to the current page, check the
 * permission, hand it over. The first two steps fail in silence; a refused call gets an error as
 * its answer.
 */
#include "app/shell/page_calls.hpp"

#include "base/log.hpp"

namespace orv::app::shell {

namespace {
constexpr std::string_view log_target = "orvik_vamon_lib::shell";
constexpr std::string_view plugin_prefix = "plugin:";
}  // namespace

PageCalls::PageCalls(Bridge& bridge, PluginHost& plugins, Dispatcher& dispatcher,
                     std::shared_ptr<const AccessList> access, std::string window_label)
    : bridge_(bridge),
      plugins_(plugins),
      dispatcher_(dispatcher),
      access_(std::move(access)),
      window_label_(std::move(window_label)) {}

void PageCalls::receive(std::string_view text, std::unique_ptr<ReplySlot> slot) {
  PageMessage message;
  try {
    message = parse_page_message(text);
  } catch (const std::exception& e) {
    log::debug(log_target, "{}", e.what());
    return;
  }
  if (auto* hello = std::get_if<HelloMessage>(&message)) {
    // The page becomes current before its hello is answered, so calls that follow pass
    // is_current().
    bridge_.begin_page(std::move(hello->page));
    slot->send(reply_text(Reply::value("null")));
    return;
  }
  auto& invoke = std::get<InvokeMessage>(message);
  if (!bridge_.is_current(invoke.page)) return;
  // The responder takes the slot over, so from here on every answer, refusals included, goes
  // through it.
  auto responder = bridge_.responder(invoke.page, std::move(slot));

  CallOrigin origin{.window = window_label_, .webview = window_label_, .local = true};
  // Without an access list every call is refused, even those refusal() would let through
  // unchecked.
  if (!access_) {
    responder->answer(Reply::error("Command " + invoke.command + " not allowed by ACL"));
    return;
  }
  if (auto refused = refusal(*access_, invoke.command, origin)) {
    responder->answer(Reply::error(*refused));
    return;
  }
  if (invoke.command.compare(0, plugin_prefix.size(), plugin_prefix) == 0) {
    static const nlohmann::json no_args = nlohmann::json::object();
    // A payload that is not JSON reaches a plug-in as an empty object; the dispatcher below gets
    // the payload as it came.
    const auto* args = std::get_if<nlohmann::json>(&invoke.payload);
    plugins_.handle(invoke.command, args ? *args : no_args, responder);
    return;
  }
  app::invoke(dispatcher_, Call{std::move(invoke.command), std::move(invoke.payload), std::move(responder)});
}

}  // namespace orv::app::shell
