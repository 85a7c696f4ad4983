/*
 * Turns a test's JSON into typed dialog answers and pairs them with the dialogs that are open. Two
 * queues meet in settle(): add() fills one with answers, while choose_files() and show_message()
 * fill the other with callbacks. All three then call settle(), so once they return at most one
 * queue still holds anything. The describe() overloads stand apart from this and turn a dialog
 * request into JSON.
 */
#include "host/dialog_script.hpp"

#include "base/error.hpp"

#include <iostream>

namespace orv::test_host {

namespace {

DialogAnswer parse_one(const nlohmann::json& item) {
  if (!item.is_object()) throw Error("dialog answer: expected an object");
  // `paths` is looked at first, so an object with both keys becomes a file answer and its `accept`
  // is ignored.
  if (item.contains("paths")) {
    const auto& paths = item["paths"];
    FilesAnswer answer;
    // Null has to return here, since the array check below would refuse it.
    if (paths.is_null()) return answer;
    if (!paths.is_array()) throw Error("dialog answer: `paths` must be a list of texts or null");
    for (const auto& path : paths) {
      if (!path.is_string()) throw Error("dialog answer: `paths` must be a list of texts or null");
      answer.paths.push_back(path.get<std::string>());
    }
    return answer;
  }
  if (item.contains("accept")) {
    if (!item["accept"].is_boolean()) throw Error("dialog answer: `accept` must be true or false");
    return MessageAnswer{item["accept"].get<bool>()};
  }
  throw Error("dialog answer: expected `paths` or `accept`");
}

}  // namespace

std::vector<DialogAnswer> parse_dialog_answers(std::string_view text) {
  // With exceptions turned off, bad text comes back as a discarded value, so it can be reported as
  // an Error like the other faults.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) throw Error("dialog answers: not JSON");
  std::vector<DialogAnswer> out;
  if (json.is_array()) {
    // One bad item throws out of the whole call, so a list is returned complete or not at all; []
    // gives no answers.
    for (const auto& item : json) out.push_back(parse_one(item));
  } else {
    out.push_back(parse_one(json));
  }
  return out;
}

void DialogScript::add(std::vector<DialogAnswer> answers) {
  for (auto& answer : answers) answers_.push_back(std::move(answer));
  settle();
}

void DialogScript::choose_files(std::function<void(std::vector<std::string>)> done) {
  open_.emplace_back(std::move(done));
  settle();
}

void DialogScript::show_message(std::function<void(bool)> done) {
  open_.emplace_back(std::move(done));
  settle();
}

// Answers open dialogs in the order they opened, with answers in the order they came.
// An answer of the wrong kind cancels its dialog.
void DialogScript::settle() {
  while (!answers_.empty() && !open_.empty()) {
    // Both entries leave their queues before the callback runs, because a callback may open
    // another dialog or add answers and so re-enter settle(); popping afterwards could remove the
    // wrong entry.
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    auto dialog = std::move(open_.front());
    open_.pop_front();
    if (auto* files = std::get_if<0>(&dialog)) {
      auto* paths = std::get_if<FilesAnswer>(&answer);
      if (!paths) std::cerr << "dialog script: a message answer for a file dialog; cancelled\n";
      (*files)(paths ? std::move(paths->paths) : std::vector<std::string>{});
    } else {
      auto* message = std::get_if<MessageAnswer>(&answer);
      if (!message) std::cerr << "dialog script: a file answer for a message dialog; cancelled\n";
      // Without a message answer this passes false, the same as a rejection.
      std::get<1>(dialog)(message && message->accept);
    }
  }
}

nlohmann::json describe(const app::shell::FileDialogRequest& request) {
  // Starts as an array so that a request without filters gives [] and not null.
  nlohmann::json filters = nlohmann::json::array();
  for (const auto& filter : request.filters) filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  return {{"op", "choose_files"},
          {"save", request.save},
          {"directory", request.directory},
          {"multiple", request.multiple},
          {"title", request.title},
          {"filters", std::move(filters)},
          {"defaultPath", request.default_path ? nlohmann::json(*request.default_path) : nlohmann::json()}};
}

nlohmann::json describe(const app::shell::MessageRequest& request) {
  using app::shell::MessageButtons;
  using app::shell::MessageKind;
  // Whatever is neither info nor warning is written as "error"; the buttons fall through to
  // "ok_cancel" in the same way.
  const char* kind = request.kind == MessageKind::info ? "info" : request.kind == MessageKind::warning ? "warning" : "error";
  const char* buttons = request.buttons == MessageButtons::ok ? "ok" : request.buttons == MessageButtons::yes_no ? "yes_no" : "ok_cancel";
  return {{"op", "show_message"},
          {"message", request.message},
          {"title", request.title},
          {"kind", kind},
          {"buttons", buttons},
          {"acceptLabel", request.accept_label ? nlohmann::json(*request.accept_label) : nlohmann::json()},
          {"rejectLabel", request.reject_label ? nlohmann::json(*request.reject_label) : nlohmann::json()}};
}

}  // namespace orv::test_host
