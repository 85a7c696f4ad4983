#pragma once
// The shell plug-ins a page may call once its call passed the permission check: window,
// dialog, shell (open an address), process, event and updater (updater_plugin.hpp). The
// plug-in layer reads each call's arguments and answers it; what happens on the desktop
// is the platform's (Desktop). Commands that a grant admits but that no plug-in here has
// are answered "Command <name> not found".

#include "app/front_end.hpp"
#include "app/shell/bridge.hpp"
#include "app/shell/updater_plugin.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // a folder, or a file (its folder and name)
};

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageRequest {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::optional<std::string> accept_label;  // OK or Yes
  std::optional<std::string> reject_label;  // Cancel or No
};

// What the plug-ins do on the desktop. Main thread only; each `done` runs on the main
// thread, once.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual void show_window() = 0;
  virtual void minimize_window() = 0;
  virtual void toggle_maximize_window() = 0;
  virtual void close_window() = 0;
  // Moves the window with the pointer, from the press that started the call.
  virtual void start_dragging() = 0;
  // The chosen paths; none when the dialog was cancelled.
  virtual void choose_files(FileDialogRequest request, std::function<void(std::vector<std::string>)> done) = 0;
  // True for OK or Yes.
  virtual void show_message(MessageRequest request, std::function<void(bool)> done) = 0;
  // Opens the address with the user's default program; the error's text, or nothing.
  virtual void open_uri(std::string uri, std::function<void(std::optional<std::string>)> done) = 0;
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

// The rule an address must meet before "plugin:shell|open" hands it to the desktop.
inline constexpr std::string_view open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Nothing when `address` may be opened, else the validation error naming argument
// position 0 and the pattern.
std::optional<std::string> open_refusal(std::string_view address);

class PluginHost {
 public:
  PluginHost(Desktop& desktop, Bridge& bridge, std::string window_label);

  // Main thread: an admitted "plugin:<name>|<command>" call of `page`.
  void handle(std::string_view key, const nlohmann::json& args, const std::shared_ptr<CallResponder>& responder);

  // The same checked path for an address the page tries to open as a new window.
  void open_externally(const std::string& address);

  // Main thread, before the page loads: the updater, once the shared state exists.
  // Without one, the updater's commands are not found.
  void set_updater(std::shared_ptr<UpdaterPlugin> updater) { updater_ = std::move(updater); }

 private:
  Reply window_call(std::string_view command, const nlohmann::json& args);
  void dialog_call(std::string_view command, const nlohmann::json& args,
                   const std::shared_ptr<CallResponder>& responder);
  void shell_open(const nlohmann::json& args, const std::shared_ptr<CallResponder>& responder);
  Reply process_call(std::string_view command, const nlohmann::json& args);
  Reply event_call(std::string_view command, const nlohmann::json& args);

  Desktop& desktop_;
  Bridge& bridge_;
  std::string window_label_;
  std::shared_ptr<UpdaterPlugin> updater_;
};

}  // namespace orv::app::shell
