#pragma once
// The answers the test host gives the page's native dialogs, as a test scripts them:
// a queue of answers, each taken by the next dialog in order. A file dialog takes
// {"paths": [...]} ([] or null: cancelled); a message dialog takes {"accept": bool}.
// While the queue is empty a dialog stays open, as a real one waits for its user,
// until the test adds an answer.

#include "app/shell/plugins.hpp"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::test_host {

struct FilesAnswer {
  std::vector<std::string> paths;  // empty: cancelled
};
struct MessageAnswer {
  bool accept = false;
};
using DialogAnswer = std::variant<FilesAnswer, MessageAnswer>;

// One answer, or a list of them, from JSON text. Throws orv::Error naming what is wrong.
std::vector<DialogAnswer> parse_dialog_answers(std::string_view text);

// Main thread only.
class DialogScript {
 public:
  void add(std::vector<DialogAnswer> answers);

  void choose_files(std::function<void(std::vector<std::string>)> done);
  void show_message(std::function<void(bool)> done);

  std::size_t queued() const { return answers_.size(); }
  std::size_t open_dialogs() const { return open_.size(); }

 private:
  using Open = std::variant<std::function<void(std::vector<std::string>)>, std::function<void(bool)>>;
  void settle();

  std::deque<DialogAnswer> answers_;
  std::deque<Open> open_;
};

// A desktop operation as the host records it: {"op": "show_window"}, {"op":
// "choose_files", "save": false, "title": ...}, and so on.
nlohmann::json describe(const app::shell::FileDialogRequest& request);
nlohmann::json describe(const app::shell::MessageRequest& request);

}  // namespace orv::test_host
