#include "app/shell/plugins.hpp"

#include "app/args.hpp"
#include "app/shell/plugin_args.hpp"
#include "base/error.hpp"
#include "base/log.hpp"

#include <fmt/format.h>

#include <limits>
#include <regex>

namespace orv::app::shell {

namespace {

constexpr std::string_view log_target = "orvik_vamon_lib::shell";

std::vector<FileFilter> read_filters(const PluginArgs& options) {
  std::vector<FileFilter> filters;
  const auto* list = options.find("filters");
  if (!list) return filters;
  if (!list->is_array()) options.fail("filters", "expected a list of filters");
  for (const auto& item : *list) {
    if (!item.is_object() || !item.value("name", nlohmann::json()).is_string() ||
        !item.value("extensions", nlohmann::json()).is_array())
      options.fail("filters", "expected {name, extensions} for each filter");
    FileFilter filter{item["name"].get<std::string>(), {}};
    for (const auto& ext : item["extensions"]) {
      if (!ext.is_string()) options.fail("filters", "expected text extensions");
      filter.extensions.push_back(ext.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

MessageKind read_kind(const PluginArgs& args) {
  auto kind = args.text("kind").value_or("info");
  if (kind == "info") return MessageKind::info;
  if (kind == "warning") return MessageKind::warning;
  if (kind == "error") return MessageKind::error;
  args.fail("kind", "expected \"info\", \"warning\" or \"error\"");
}

std::string null_or(const std::vector<std::string>& paths, bool many) {
  if (paths.empty()) return "null";
  if (many) return nlohmann::json(paths).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json(paths.front()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<std::string> open_refusal(std::string_view address) {
  static const std::regex pattern{std::string(open_pattern)};
  if (std::regex_search(address.begin(), address.end(), pattern)) return std::nullopt;
  return fmt::format("the address at argument position 0 does not match the pattern {}", open_pattern);
}

PluginHost::PluginHost(Desktop& desktop, Bridge& bridge, std::string window_label)
    : desktop_(desktop), bridge_(bridge), window_label_(std::move(window_label)) {}

void PluginHost::handle(std::string_view key, const nlohmann::json& args,
                        const std::shared_ptr<CallResponder>& responder) {
  // key: "plugin:<name>|<command>"
  auto bar = key.find('|');
  std::string_view plugin = bar == std::string_view::npos ? key.substr(7) : key.substr(7, bar - 7);
  std::string_view command = bar == std::string_view::npos ? std::string_view{} : key.substr(bar + 1);
  try {
    if (plugin == "window") {
      responder->answer(window_call(command, args));
    } else if (plugin == "dialog") {
      dialog_call(command, args, responder);
    } else if (plugin == "shell" && command == "open") {
      shell_open(args, responder);
    } else if (plugin == "process") {
      responder->answer(process_call(command, args));
    } else if (plugin == "event") {
      responder->answer(event_call(command, args));
    } else if (plugin == "updater" && updater_) {
      updater_->handle(command, args, responder);
    } else {
      responder->answer(Reply::error(command_not_found_text(command)));
    }
  } catch (const std::exception& e) {
    responder->answer(Reply::error(e.what()));
  }
}

Reply PluginHost::window_call(std::string_view command, const nlohmann::json& raw) {
  PluginArgs args(command, raw);
  auto label = args.text("label").value_or(window_label_);
  if (label != window_label_) throw Error(fmt::format("window not found: {}", label));
  if (command == "show") {
    desktop_.show_window();
  } else if (command == "minimize") {
    desktop_.minimize_window();
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    desktop_.toggle_maximize_window();
  } else if (command == "close") {
    desktop_.close_window();
  } else if (command == "start_dragging") {
    desktop_.start_dragging();
  } else {
    return Reply::error(command_not_found_text(command));
  }
  return Reply::value("null");
}

void PluginHost::dialog_call(std::string_view command, const nlohmann::json& raw,
                             const std::shared_ptr<CallResponder>& responder) {
  PluginArgs args(command, raw);
  if (command == "open" || command == "save") {
    auto options = args.object("options");
    FileDialogRequest request;
    request.save = command == "save";
    request.title = options.text("title").value_or("");
    request.filters = read_filters(options);
    request.default_path = options.text("defaultPath");
    if (!request.save) {
      request.multiple = options.flag("multiple");
      request.directory = options.flag("directory");
    }
    bool many = request.multiple;
    desktop_.choose_files(std::move(request), [responder, many](std::vector<std::string> paths) {
      responder->answer(Reply::value(null_or(paths, many)));
    });
    return;
  }
  MessageRequest request;
  if (command == "message") {
    request.buttons = MessageButtons::ok;
    request.accept_label = args.text("okLabel");
  } else if (command == "ask") {
    request.buttons = MessageButtons::yes_no;
    request.accept_label = args.text("yesLabel");
    request.reject_label = args.text("noLabel");
  } else if (command == "confirm") {
    request.buttons = MessageButtons::ok_cancel;
    request.accept_label = args.text("okLabel");
    request.reject_label = args.text("cancelLabel");
  } else {
    responder->answer(Reply::error(command_not_found_text(command)));
    return;
  }
  request.message = args.required_text("message");
  request.title = args.text("title").value_or("");
  request.kind = read_kind(args);
  bool answers_choice = request.buttons != MessageButtons::ok;
  desktop_.show_message(std::move(request), [responder, answers_choice](bool accepted) {
    responder->answer(Reply::value(answers_choice ? (accepted ? "true" : "false") : "null"));
  });
}

void PluginHost::shell_open(const nlohmann::json& raw, const std::shared_ptr<CallResponder>& responder) {
  PluginArgs args("open", raw);
  auto path = args.required_text("path");
  if (args.find("with")) throw Error("opening an address with a named program is not allowed");
  if (auto refused = open_refusal(path)) throw Error(*refused);
  desktop_.open_uri(path, [responder](std::optional<std::string> error) {
    responder->answer(error ? Reply::error(*error) : Reply::value("null"));
  });
}

void PluginHost::open_externally(const std::string& address) {
  if (auto refused = open_refusal(address)) {
    log::debug(log_target, "new window refused: {}", *refused);
    return;
  }
  desktop_.open_uri(address, [](std::optional<std::string> error) {
    if (error) log::warn(log_target, "could not open the address: {}", *error);
  });
}

Reply PluginHost::process_call(std::string_view command, const nlohmann::json& raw) {
  PluginArgs args(command, raw);
  if (command == "exit") {
    desktop_.exit(static_cast<int>(args.integer("code", 0, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max())));
  } else if (command == "restart") {
    desktop_.restart();
  } else {
    return Reply::error(command_not_found_text(command));
  }
  return Reply::value("null");
}

Reply PluginHost::event_call(std::string_view command, const nlohmann::json& raw) {
  PluginArgs args(command, raw);
  if (command != "listen" && command != "unlisten") return Reply::error(command_not_found_text(command));
  auto event = args.required_text("event");
  if (!valid_event_name(event))
    args.fail("event", "event names hold only letters, digits, '-', '/', ':' and '_'");
  constexpr auto max_id = std::numeric_limits<std::uint32_t>::max();
  if (command == "listen") {
    if (!args.find("handler")) args.fail("handler", missing_key_reason(command, "handler"));
    auto handler = static_cast<std::uint32_t>(args.integer("handler", 0, 0, max_id));
    return Reply::value(std::to_string(bridge_.listen(std::move(event), handler)));
  }
  if (!args.find("eventId")) args.fail("eventId", missing_key_reason(command, "eventId"));
  bridge_.unlisten(event, static_cast<std::uint32_t>(args.integer("eventId", 0, 0, max_id)));
  return Reply::value("null");
}

}  // namespace orv::app::shell
