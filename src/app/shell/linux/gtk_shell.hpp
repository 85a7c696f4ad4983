/*
 * Declares one object that plays three parts: the shell the program runs, the link over which
 * batches reach the page, and the set of actions on the window and the desktop. GTK and WebKit
 * report events to the static functions, which can get the object back through their last
 * argument. The road of a page's call lies in PageCalls, which refers to the bridge, the plug-in
 * host and the dispatcher kept here. The toolkit belongs to one thread, so other threads come in
 * through wake().
 */
#pragma once
// The desktop shell on Linux: GTK 3 and WebKitGTK. Everything here runs on the main
// thread except where a comment says otherwise.

#include "app/shell/bridge.hpp"
#include "app/shell/desktop_shell.hpp"
#include "app/shell/page_calls.hpp"
#include "app/shell/plugins.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace orv::app::shell {

class GtkShell final : public DesktopShell, public PageLink, public Desktop {
 public:
  explicit GtkShell(ShellOptions options);
  ~GtkShell() override;

  int run(AppContext context, const std::function<void()>& setup, Dispatcher& dispatcher) override;
  bool restart_requested() const override { return restart_; }
  void restart_process() override;

  // PageLink
  bool shows_own_page() const override;
  // A batch is taken once its script has run in the page: the page's handlers have had
  // every record by then.
  void deliver(const std::string& page, const std::string& batch, std::function<void()> taken) override;
  void wake() override;  // any thread

  // Desktop
  void show_window() override;
  void minimize_window() override;
  void toggle_maximize_window() override;
  void close_window() override;
  void start_dragging() override;
  void choose_files(FileDialogRequest request, std::function<void(std::vector<std::string>)> done) override;
  void show_message(MessageRequest request, std::function<void(bool)> done) override;
  void open_uri(std::string uri, std::function<void(std::optional<std::string>)> done) override;
  void exit(int code) override;
  void restart() override;

 private:
  void build_web_context();
  void build_window(const WindowConfig& window);
  void teardown();
  void quit(int status);

  void serve_app_file(WebKitURISchemeRequest* request);
  void serve_local_file(WebKitURISchemeRequest* request);

  // C callbacks cannot be member functions, so these are static and take the shell as user data.
  // Each parameter list must match its signal exactly: G_CALLBACK drops the type, and the compiler
  // would not notice a wrong one.
  static void on_app_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_local_request(WebKitURISchemeRequest* request, gpointer self);
  // The reply object is reference-counted, so an answer given after this returns needs a reference
  // taken before. TRUE tells WebKit that the message is handled.
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  // A null result tells WebKit to open no new view.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_window_destroy(GtkWidget*, gpointer self);
  static gboolean on_quit_signal(gpointer self);
  static gboolean on_quit_later(gpointer self);
  // GLib calls a source function on the thread that runs the loop, whichever thread added it. The
  // result decides whether it is called again.
  static gboolean on_wake(gpointer self);
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self);

  ShellOptions options_;
  AppContext context_;
  // Null until run() brings the dispatcher in by reference; its owner has to keep it alive.
  Dispatcher* dispatcher_ = nullptr;
  // The order of these three matters. PageCalls holds plain references to the bridge and the
  // plug-in host, and members are destroyed in reverse, so calls_ goes before what it refers to.
  std::shared_ptr<Bridge> bridge_;
  std::unique_ptr<PluginHost> plugins_;
  std::unique_ptr<PageCalls> calls_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // While this is empty, open_local_file() turns every request down.
  std::filesystem::path local_root_;  // the data directory, once the set-up hook has run
  std::filesystem::path executable_;  // this program's file, for a restart
  std::vector<guint> signal_sources_;
  bool running_ = false;
  int exit_status_ = 0;
  bool restart_ = false;
  bool maximized_ = false;
  // Button, screen position and time of a press are what GTK needs to begin a window move, and
  // start_dragging() gets no event of its own to take them from.
  struct Press {
    guint button = 1;
    gint x_root = 0;
    gint y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  } last_press_;
};

// True on the thread that runs the shell's main loop.
bool on_main_thread();

}  // namespace orv::app::shell
