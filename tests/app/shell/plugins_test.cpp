/*
 * Drives the plug-in host directly with command keys and arguments, without the access list in
 * front, against a desktop that only records what it is asked. Replies are collected by a
 * responder: window, process and shell calls have theirs by the time handle returns, while a
 * dialog stays open until the test runs the stored callback in the user's place. Event commands
 * act on the bridge, whose deliveries appear at the fake link after a flush.
 */
#include "app/shell/bridge_fakes.hpp"
#include "app/shell/plugins.hpp"

#include <gtest/gtest.h>

namespace orv::app::shell {
namespace {

using nlohmann::json;
using testing::FakeLink;

// Records what the plug-ins asked of the desktop; dialogs wait until the test answers.
class FakeDesktop final : public Desktop {
 public:
  std::vector<std::string> calls;
  std::vector<FileDialogRequest> file_requests;
  std::vector<MessageRequest> messages;
  // Holds the callback of the latest file dialog only. A further dialog replaces it, so a test has
  // to answer one before it opens the next; the same goes for pending_message.
  std::function<void(std::vector<std::string>)> pending_files;
  std::function<void(bool)> pending_message;
  std::vector<std::string> opened;
  // When set, open_uri reports this text as its failure; empty means the address was opened.
  std::optional<std::string> open_error;
  // Starts at -1 so that an exit with code 0 can be told from no exit at all.
  int exit_code = -1;

  void show_window() override { calls.push_back("show"); }
  void minimize_window() override { calls.push_back("minimize"); }
  void toggle_maximize_window() override { calls.push_back("toggle_maximize"); }
  void close_window() override { calls.push_back("close"); }
  void start_dragging() override { calls.push_back("start_dragging"); }
  void choose_files(FileDialogRequest request, std::function<void(std::vector<std::string>)> done) override {
    file_requests.push_back(std::move(request));
    // Kept and not run, which leaves the call without a reply until the test chooses.
    pending_files = std::move(done);
  }
  void show_message(MessageRequest request, std::function<void(bool)> done) override {
    messages.push_back(std::move(request));
    pending_message = std::move(done);
  }
  void open_uri(std::string uri, std::function<void(std::optional<std::string>)> done) override {
    opened.push_back(std::move(uri));
    // Runs the callback before returning, so call() already finds the reply. The address is
    // recorded first, even when an error is reported.
    done(open_error);
  }
  void exit(int code) override { exit_code = code; }
  void restart() override { calls.push_back("restart"); }
};

// Answers of plug-in calls, collected straight from the responder.
class Answers final : public CallResponder {
 public:
  // A list and not a single value, so that a call answered twice would show.
  std::vector<Reply> replies;
  void answer(Reply reply) override { replies.push_back(std::move(reply)); }
  std::shared_ptr<ChannelSink> channel(std::uint32_t) override { return nullptr; }
};

class PluginsTest : public ::testing::Test {
 protected:
  // No hello message arrives in these tests, so the page is begun by hand before the first call.
  PluginsTest() { bridge_->begin_page("p1"); }

  // The answer of one call, or nothing while it is still open.
  std::optional<Reply> call(const std::string& key, json args = json::object()) {
    // Each call gets a fresh responder. The fixture keeps hold of it so that a reply given later,
    // from a dialog's callback, can still be read through last_.
    last_ = std::make_shared<Answers>();
    plugins_.handle(key, args, last_);
    if (last_->replies.empty()) return std::nullopt;
    EXPECT_EQ(last_->replies.size(), 1u);
    return last_->replies.front();
  }

  FakeLink link_;
  std::shared_ptr<Bridge> bridge_ = std::make_shared<Bridge>(link_);
  FakeDesktop desktop_;
  // Declared after the desktop and the bridge because it is built from both and must be destroyed
  // before them.
  PluginHost plugins_{desktop_, *bridge_, "main"};
  std::shared_ptr<Answers> last_;
};

TEST_F(PluginsTest, WindowCommandsActOnTheWindowOfTheirLabel) {
  for (const char* command : {"show", "minimize", "toggle_maximize", "close", "start_dragging"}) {
    EXPECT_EQ(call(std::string("plugin:window|") + command, {{"label", "main"}}), Reply::value("null")) << command;
  }
  // Ends in the same desktop call as toggle_maximize, which is why that name appears twice in the
  // list below.
  EXPECT_EQ(call("plugin:window|internal_toggle_maximize", {{"label", "main"}}), Reply::value("null"));
  EXPECT_EQ(call("plugin:window|show"), Reply::value("null"));  // the calling window by default
  EXPECT_EQ(desktop_.calls, (std::vector<std::string>{"show", "minimize", "toggle_maximize", "close",
                                                      "start_dragging", "toggle_maximize", "show"}));
  // A label other than the host's own gives an error and does not fall back to the calling window.
  EXPECT_EQ(call("plugin:window|show", {{"label", "settings"}}), Reply::error("window not found: settings"));
  // The access list grants this command, but the host does not implement it; being granted and
  // being available are separate questions.
  EXPECT_EQ(call("plugin:window|is_maximized", {{"label", "main"}}), Reply::error("Command is_maximized not found"));
}

TEST_F(PluginsTest, GrantedCommandsThatNoPluginHasAreNotFound) {
  // The error names only the part after the bar, so "plugin:menu|new" is reported as "new".
  EXPECT_EQ(call("plugin:menu|new"), Reply::error("Command new not found"));
  EXPECT_EQ(call("plugin:tray|set_icon"), Reply::error("Command set_icon not found"));
  EXPECT_EQ(call("plugin:image|from_bytes"), Reply::error("Command from_bytes not found"));
  EXPECT_EQ(call("plugin:event|emit", {{"event", "x"}}), Reply::error("Command emit not found"));
  EXPECT_EQ(call("plugin:__VAMON_CHANNEL__|fetch"), Reply::error("Command fetch not found"));
  // The updater arrives with the shared state; before that its commands are not found.
  EXPECT_EQ(call("plugin:updater|check"), Reply::error("Command check not found"));
  EXPECT_EQ(call("plugin:updater|download_and_install"), Reply::error("Command download_and_install not found"));
}

TEST_F(PluginsTest, FileDialogsAnswerWhenTheUserHasChosen) {
  // The doubled braces around the filter matter: nlohmann reads a list of pairs that start with
  // strings as an object, and the outer pair makes filters a list holding that one object.
  json options = {{"title", "Import"},
                  {"filters", {{{"name", "Archives"}, {"extensions", {"zip", "mrpack"}}}}},
                  {"defaultPath", "/home/u/Downloads"}};
  EXPECT_FALSE(call("plugin:dialog|open", {{"options", options}}).has_value());
  ASSERT_EQ(desktop_.file_requests.size(), 1u);
  // This reference points into a vector that grows with the next dialog, so it must not be read
  // after the save call below.
  const auto& open = desktop_.file_requests[0];
  EXPECT_FALSE(open.save);
  EXPECT_FALSE(open.multiple);
  EXPECT_EQ(open.title, "Import");
  ASSERT_EQ(open.filters.size(), 1u);
  EXPECT_EQ(open.filters[0].name, "Archives");
  EXPECT_EQ(open.filters[0].extensions, (std::vector<std::string>{"zip", "mrpack"}));
  EXPECT_EQ(open.default_path, "/home/u/Downloads");
  desktop_.pending_files({"/home/u/Downloads/pack.mrpack"});
  // The shape of the reply follows the request: a single choice gives a JSON string, an empty
  // choice gives null, and multiple gives an array.
  EXPECT_EQ(last_->replies.at(0), Reply::value("\"/home/u/Downloads/pack.mrpack\""));

  call("plugin:dialog|save", {{"options", {{"defaultPath", "export.zip"}, {"multiple", true}}}});
  EXPECT_TRUE(desktop_.file_requests.back().save);
  // A save dialog has one target, so the multiple option passed above is ignored.
  EXPECT_FALSE(desktop_.file_requests.back().multiple);
  desktop_.pending_files({});
  EXPECT_EQ(last_->replies.at(0), Reply::value("null"));

  call("plugin:dialog|open", {{"options", {{"multiple", true}}}});
  desktop_.pending_files({"/a", "/b"});
  EXPECT_EQ(last_->replies.at(0), Reply::value(R"(["/a","/b"])"));

  // Bad arguments are answered at once with an error that names the argument, without waiting for
  // a choice.
  EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"filters", "zip"}}}}),
            Reply::error("invalid args `filters` for command `open`: expected a list of filters"));
}

TEST_F(PluginsTest, MessageDialogsAndTheirAnswers) {
  EXPECT_FALSE(call("plugin:dialog|confirm", {{"message", "Delete?"}, {"kind", "warning"}}).has_value());
  // confirm offers OK and Cancel and ask offers Yes and No; both reply with a boolean, whereas
  // message replies null whatever the callback is given.
  EXPECT_EQ(desktop_.messages.back().buttons, MessageButtons::ok_cancel);
  EXPECT_EQ(desktop_.messages.back().kind, MessageKind::warning);
  desktop_.pending_message(false);
  EXPECT_EQ(last_->replies.at(0), Reply::value("false"));

  call("plugin:dialog|ask", {{"message", "Sure?"}, {"yesLabel", "Ja"}, {"noLabel", "Nein"}});
  EXPECT_EQ(desktop_.messages.back().buttons, MessageButtons::yes_no);
  EXPECT_EQ(desktop_.messages.back().accept_label, "Ja");
  desktop_.pending_message(true);
  EXPECT_EQ(last_->replies.at(0), Reply::value("true"));

  call("plugin:dialog|message", {{"message", "Done"}, {"title", "Orvikan"}});
  desktop_.pending_message(true);
  EXPECT_EQ(last_->replies.at(0), Reply::value("null"));

  // The message text is required, and a kind must be one of the three known words; an unknown one
  // is an error, not a silent default.
  EXPECT_EQ(call("plugin:dialog|message"),
            Reply::error("invalid args `message` for command `message`: command message missing required key message"));
  EXPECT_EQ(call("plugin:dialog|message", {{"message", "x"}, {"kind", "loud"}}),
            Reply::error("invalid args `kind` for command `message`: expected \"info\", \"warning\" or \"error\""));
}

TEST_F(PluginsTest, ShellOpenChecksTheAddressAndRefusesANamedProgram) {
  EXPECT_EQ(call("plugin:shell|open", {{"path", "https://modrinth.com/mod/x"}}), Reply::value("null"));
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"https://modrinth.com/mod/x"});

  auto refused = call("plugin:shell|open", {{"path", "file:///etc/passwd"}});
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->ok);
  EXPECT_NE(refused->body.find("position 0"), std::string::npos);
  // Naming a program in "with" is refused even for an allowed address, while a null "with" further
  // down counts as not given.
  EXPECT_FALSE(call("plugin:shell|open", {{"path", "https://example.org"}, {"with", "firefox"}})->ok);
  EXPECT_FALSE(call("plugin:shell|open")->ok);
  // Still one: none of the three refused calls reached the desktop.
  EXPECT_EQ(desktop_.opened.size(), 1u);
  EXPECT_EQ(call("plugin:shell|open", {{"path", "https://example.org"}, {"with", nullptr}}), Reply::value("null"));

  desktop_.open_error = "no program for https";
  EXPECT_EQ(call("plugin:shell|open", {{"path", "https://example.org"}}), Reply::error("no program for https"));

  // There is no caller to answer here, so a refused address is simply dropped, and the last
  // address opened is the one from the next line.
  plugins_.open_externally("javascript:alert(1)");
  plugins_.open_externally("https://example.org/new-window");
  EXPECT_EQ(desktop_.opened.back(), "https://example.org/new-window");
  // The four are the modrinth address, example.org with a null "with", example.org again when the
  // desktop reported an error, and the new-window address.
  EXPECT_EQ(desktop_.opened.size(), 4u);
}

TEST_F(PluginsTest, ProcessAndEventCommands) {
  EXPECT_EQ(call("plugin:process|exit", {{"code", 3}}), Reply::value("null"));
  EXPECT_EQ(desktop_.exit_code, 3);
  call("plugin:process|exit");
  // Without a code the program exits with 0, which also replaces the 3 from the call before.
  EXPECT_EQ(desktop_.exit_code, 0);
  // Two to the power of 40 does not fit a 32-bit int, so it has to be refused; cut down to 32 bits
  // it would become 0, which means success.
  EXPECT_FALSE(call("plugin:process|exit", {{"code", 1LL << 40}})->ok);
  EXPECT_EQ(call("plugin:process|restart"), Reply::value("null"));
  EXPECT_EQ(desktop_.calls.back(), "restart");

  auto listened = call("plugin:event|listen", {{"event", "instance-stopped"}, {"target", {{"kind", "Any"}}},
                                               {"handler", 9}});
  ASSERT_TRUE(listened.has_value() && listened->ok);
  bridge_->app_handle()->emit("instance-stopped", "\"i\"");
  // The emitted event reaches the link with the flush, so the deliveries are counted after it.
  bridge_->flush();
  ASSERT_EQ(link_.deliveries().size(), 1u);
  EXPECT_EQ(link_.deliveries()[0]["handler"], 9);
  // The reply to listen is the listener's id. It comes back in each delivery checked here and is
  // what unlisten needs to remove the listener.
  EXPECT_EQ(link_.deliveries()[0]["event"]["id"], json::parse(listened->body));

  EXPECT_EQ(call("plugin:event|unlisten", {{"event", "instance-stopped"}, {"eventId", json::parse(listened->body)}}),
            Reply::value("null"));
  bridge_->app_handle()->emit("instance-stopped", "\"i\"");
  bridge_->flush();
  // The count stays at one, because the second event found no listener.
  EXPECT_EQ(link_.deliveries().size(), 1u);

  // A blank in the event name, a missing handler and a negative handler are each refused.
  EXPECT_FALSE(call("plugin:event|listen", {{"event", "bad name"}, {"handler", 1}})->ok);
  EXPECT_FALSE(call("plugin:event|listen", {{"event", "ok"}})->ok);
  EXPECT_FALSE(call("plugin:event|listen", {{"event", "ok"}, {"handler", -1}})->ok);
}

}  // namespace
}  // namespace orv::app::shell
