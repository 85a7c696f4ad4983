/*
 * Shows the embedded pages in a WebKit view inside a GTK window and connects them to the program.
 * run() builds the web context and then the window, lets the start-up code run, hands the
 * dispatcher its application handle, loads the page and blocks in the main loop until quit();
 * teardown() then takes everything down. Page messages enter through on_script_message, go to
 * PageCalls and are answered through a WebReply, while batches for the page leave through
 * deliver(). Other threads reach the main loop through idle callbacks, and a mutex with a flag
 * settles whether a late reply may still queue its release.
 */
#include "app/shell/linux/gtk_shell.hpp"

#include "app/fatal.hpp"
#include "app/shell/linux/local_file.hpp"
#include "app/shell/local_files.hpp"
#include "app/shell/page_scripts.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "platform/data_dir.hpp"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <system_error>

namespace orv::app::shell {

namespace {

constexpr std::string_view log_target = "orvik_vamon_lib::shell";
constexpr std::string_view app_root = "orvikan://localhost/";

// Holds the id of no thread until run() stores the caller's, so on_main_thread() is false before
// that.
std::atomic<std::thread::id> main_thread_id{};
// Whether the main loop still runs the releases handed to it.
std::mutex main_loop_mu;
// Read and written under main_loop_mu, so a release is either queued before teardown() drains the
// loop or not queued at all.
bool main_loop_alive = false;

bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// The slash that ends app_root matters: a host that merely begins with "localhost" does not match.
// A null address is no application address.
bool is_app_uri(const char* uri) { return uri && starts_with(uri, app_root); }

// A plain pair of pointers that can be copied to the heap; copying it takes no new references.
struct ReplyRefs {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Works both as a direct call from the destructor and as an idle callback; G_SOURCE_REMOVE makes
// the queued form run once, so the references are dropped once.
gboolean release_refs(gpointer data) {
  auto* refs = static_cast<ReplyRefs*>(data);
  webkit_script_message_reply_unref(refs->reply);
  g_object_unref(refs->context);
  return G_SOURCE_REMOVE;
}

// The reply slot of one script message; its references are released on the main thread.
class WebReply final : public ReplySlot {
 public:
  // Takes its own references because WebKit lends both objects for the length of the signal
  // handler, while the answer may come later.
  WebReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : refs_{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))} {}
  // On the main thread the references are dropped at once. Elsewhere the release is queued, and
  // the lock is held across check and queueing so that teardown() cannot stop the loop in between.
  ~WebReply() override {
    if (on_main_thread()) {
      release_refs(&refs_);
      return;
    }
    // After the shell has stopped, the web view is gone and so is the need to release.
    std::lock_guard lock(main_loop_mu);
    if (!main_loop_alive) return;
    // The idle callback runs after this object is gone, so it gets a heap copy of the pointers,
    // freed by the destroy notify.
    g_idle_add_full(G_PRIORITY_DEFAULT, release_refs, new ReplyRefs(refs_),
                    [](gpointer data) { delete static_cast<ReplyRefs*>(data); });
  }
  WebReply(const WebReply&) = delete;
  WebReply& operator=(const WebReply&) = delete;

  // The string is built from bytes with an explicit length, so its end does not depend on a
  // terminating zero. WebKit takes what it needs, and the local references are dropped here.
  void send(std::string text) override {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(refs_.context, bytes);
    webkit_script_message_reply_return_value(refs_.reply, value);
    g_object_unref(value);
    g_bytes_unref(bytes);
  }

 private:
  ReplyRefs refs_;
};

// Finishes a scheme request from memory. The request must not be finished again afterwards.
void finish_text(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
                 const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  // The body moves to the heap and GBytes borrows its storage without a copy. The string is
  // deleted when the last user of the bytes lets go, which may be after this function returns.
  auto* heap = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  if (!headers.empty()) {
    SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(list, name.c_str(), value.c_str());
    // The response takes over the header list, so it is not released here, unlike the response,
    // stream and bytes below.
    webkit_uri_scheme_response_set_http_headers(response, list);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id.load(); }

// The link is read at start because Linux marks its target as deleted once the program file has
// been replaced. If reading fails, executable_ stays empty and restart_process() returns without
// trying.
GtkShell::GtkShell(ShellOptions options) : options_(std::move(options)) {
  std::error_code ec;
  executable_ = std::filesystem::read_symlink("/proc/self/exe", ec);
}

// Covers a run() that left by an exception. After a normal run the pointers are already null, so
// the window, content manager and web context are not released twice.
GtkShell::~GtkShell() { teardown(); }

// Must be called on the thread that will own GTK, since that thread is recorded as the main one.
// Failures before the loop leave as exceptions; otherwise the result is the status given to exit()
// or quit().
int GtkShell::run(AppContext context, const std::function<void()>& setup, Dispatcher& dispatcher) {
  main_thread_id.store(std::this_thread::get_id());
  {
    std::lock_guard lock(main_loop_mu);
    main_loop_alive = true;
  }
  context_ = std::move(context);
  dispatcher_ = &dispatcher;

  // Unlike gtk_init, this form reports a missing display instead of ending the process, so the
  // message can name the DISPLAY value.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    throw FatalStop(std::string("error while running vamon application: cannot open display") +
                    (display && *display ? std::string(" ") + display : std::string()));
  }
  // Points into context_.config, which is why the context is moved into the member before the
  // lookup.
  const WindowConfig* window = nullptr;
  try {
    window = context_.config.window("main");
    if (!window) throw Error("the configuration has no window \"main\"");
    build_web_context();
  } catch (const std::exception& e) {
    throw fatal_with_cause("error while running vamon application", e);
  }
  // Separate from the block above so that a failure in the window gets its own leading text.
  try {
    build_window(*window);
  } catch (const std::exception& e) {
    throw fatal_with_cause("Failed to setup app", e);
  }

  // Runs when the bridge and the plug-ins exist but before the page loads, so what it prepares is
  // in place for the page's first call.
  setup();

  // Without a state, neither the root for local files nor the updater is set here.
  if (auto state = dispatcher.state()) {
    local_root_ = state->data_dir;
    plugins_->set_updater(make_updater_plugin(context_.config, *state, dispatcher.runtime(), executable_));
  }
  dispatcher.set_app_handle(bridge_->app_handle());
  // GLib runs these handlers from the main loop and not inside the signal itself, so they may call
  // GTK.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) signal_sources_.push_back(g_unix_signal_add(signal, on_quit_signal, this));

  webkit_web_view_load_uri(view_, std::string(app_root).c_str());
  // Marks the time in which there is a loop to end; quit() calls gtk_main_quit only while this is
  // true.
  running_ = true;
  gtk_main();
  running_ = false;
  teardown();
  return exit_status_;
}

// Keeps the page's storage on disk when the user's data folder is known, and in memory alone
// otherwise.
void GtkShell::build_web_context() {
  WebKitWebsiteDataManager* manager = nullptr;
  if (auto user_data = platform::user_data_dir()) {
    // Local storage, cookies and caches: one persistent folder named after the identifier.
    auto folder = *user_data / context_.config.identifier;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw Error("cannot create the web view's data folder " + folder.string() + ": " + ec.message());
    // Mode 0700: cookies and local storage are for the owner only. Unlike a failed creation, a
    // failure here does not stop the start-up.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    auto cache = folder / "cache";
    manager = webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                              cache.c_str(), nullptr);
  } else {
    manager = webkit_website_data_manager_new_ephemeral();
  }
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  // The web context holds its own reference to the manager.
  g_object_unref(manager);
  // Has to be set before the first web process starts, hence here, before there is a view.
  webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (options_.allow_automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Copies into strings, because the C functions need a terminating zero that a string view does
  // not promise.
  std::string app(app_scheme), local(local_file_scheme);
  webkit_web_context_register_uri_scheme(web_context_, app.c_str(), on_app_request, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, local.c_str(), on_local_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Secure keeps WebKit from treating these schemes as insecure content; CORS-enabled lets a page
  // of one scheme request the other, subject to the allow-origin header that serve_local_file()
  // sends.
  for (const auto& scheme : {app, local}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

// Creates the portable parts first, in the order of their dependence: the plug-in host needs the
// bridge, and the page calls need both. Signal handlers connected below can then rely on them. A
// failure throws and leaves the cleanup to teardown().
void GtkShell::build_window(const WindowConfig& config) {
  bridge_ = std::make_shared<Bridge>(*this);
  plugins_ = std::make_unique<PluginHost>(*this, *bridge_, config.label);
  calls_ = std::make_unique<PageCalls>(*bridge_, *plugins_, *dispatcher_, context_.permissions, config.label);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) throw Error("cannot create the window");
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  // The smallest size the user can reach: with the default configuration the window opens at 1280
  // by 800 and shrinks no further than 960 by 600.
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_focus_on_map(window, config.focus);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);

  content_ = webkit_user_content_manager_new();
  std::string handler(message_handler), world(relay_world);
  auto page_script = page_world_script(config.label);
  auto relay = relay_script();
  WebKitUserScript* page = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // The relay runs in a script world of its own, where the page's scripts cannot see its
  // variables. The message handler is registered in that same world, so the page cannot call it
  // directly. Both scripts go into the top frame alone, so embedded frames get neither.
  WebKitUserScript* relay_user = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, relay_user);
  webkit_user_content_manager_add_script(content_, page);
  webkit_user_script_unref(relay_user);
  webkit_user_script_unref(page);
  if (!options_.test_page_script.empty()) {
    WebKitUserScript* test = webkit_user_script_new(options_.test_page_script.c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, test);
    webkit_user_script_unref(test);
  }
  // The signal is connected before the handler is registered, so no message can arrive without a
  // receiver.
  std::string detailed = "script-message-with-reply-received::" + handler;
  g_signal_connect(content_, detailed.c_str(), G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.c_str(),
                                                                              world.c_str()))
    throw Error("cannot register the page's message handler");

  // Drawn without the GPU: the launcher's pages need no accelerated compositing, and
  // without it the web process needs a third less memory and no GPU driver can leave
  // the window blank.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "enable-html5-local-storage", TRUE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-write-console-messages-to-stdout",
      options_.page_console_to_stdout ? TRUE : FALSE, nullptr);
  // The web context, content manager and automation flag can be set only during construction, so
  // they are passed here and not through setters.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content_, "settings", settings, "is-controlled-by-automation",
                                       options_.allow_automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (!view_) throw Error("cannot create the web view");
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  // The container takes over the view's floating reference. From here the window owns view_, and
  // the pointer is valid only as long as the window is.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // The window itself stays hidden until the page asks for it.
  if (config.visible) gtk_widget_show(window_);
}

// The order matters: detach the bridge, close the queue to other threads, drain it, cut the
// dispatcher off, and only then destroy the window, the content manager and the context.
void GtkShell::teardown() {
  if (bridge_) bridge_->detach();
  // Run what is still queued for the main loop (answer releases, wake-ups), then stop
  // taking more.
  {
    std::lock_guard lock(main_loop_mu);
    main_loop_alive = false;
  }
  // Handles whatever is ready without waiting. Idle callbacks from wake() and exit() carry a bare
  // pointer to the shell, so they have to run while it still exists.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // The dispatcher outlives run() only; its events go nowhere from here on.
  if (dispatcher_) dispatcher_->set_app_handle(nullptr);
  dispatcher_ = nullptr;
  for (guint id : signal_sources_) g_source_remove(id);
  signal_sources_.clear();
  if (window_) {
    // Disconnected first, so that destroying the window here does not call on_window_destroy and
    // through it quit().
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    window_ = nullptr;
    // The view was a child of the window and went with it.
    view_ = nullptr;
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
    content_ = nullptr;
  }
  if (web_context_) {
    g_signal_handlers_disconnect_by_data(web_context_, this);
    // Goes last, after the view that was built on it.
    g_object_unref(web_context_);
    web_context_ = nullptr;
  }
}

// Safe to repeat: each call stores its status, but clearing running_ lets just the first one end
// the loop.
void GtkShell::quit(int status) {
  exit_status_ = status;
  if (running_) {
    running_ = false;
    gtk_main_quit();
  }
}

bool GtkShell::shows_own_page() const { return view_ && is_app_uri(webkit_web_view_get_uri(view_)); }

// Runs a batch in the relay's script world. taken is called on every path, at once when there is
// no view, so the sender can count on it before it goes on.
void GtkShell::deliver(const std::string& page, const std::string& batch, std::function<void()> taken) {
  if (!view_) {
    taken();
    return;
  }
  auto script = delivery_script(page, batch);
  std::string world(relay_world);
  // WebKit calls back once for every script, also when the view or its web process goes.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), world.c_str(),
                                      nullptr, nullptr, on_delivered, new std::function<void()>(std::move(taken)));
}

void GtkShell::on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  // Owns the function that deliver() allocated and frees it after the call at the end.
  std::unique_ptr<std::function<void()>> taken(static_cast<std::function<void()>*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  // A failed script is logged at debug level and still counts as taken.
  if (error) {
    log::debug(log_target, "a delivery did not run: {}", error->message);
    g_error_free(error);
  }
  (*taken)();
}

// Gives the driver a name and WebKit's own version numbers as the application's identity, then
// connects the handler that supplies the view.
void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  log::info(log_target, "automation session {} started", webkit_automation_session_get_id(session));
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "orvikan");
  webkit_application_info_set_version(info, webkit_get_major_version(), webkit_get_minor_version(),
                                      webkit_get_micro_version());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

// The session drives the one view there is; it never gets a second.
WebKitWebView* GtkShell::on_automation_view(WebKitAutomationSession*, gpointer self) {
  // build_window() created this view as controlled by automation under the same option that
  // allowed the session.
  return static_cast<GtkShell*>(self)->view_;
}

// May be called from any thread, because adding an idle source is thread-safe; the flush itself
// then happens on the main loop.
void GtkShell::wake() { g_idle_add_full(G_PRIORITY_DEFAULT, on_wake, this, nullptr); }

gboolean GtkShell::on_wake(gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->bridge_) shell->bridge_->flush();
  return G_SOURCE_REMOVE;
}

// Answers from the embedded assets. Each path finishes the request once, through finish_text.
void GtkShell::serve_app_file(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Both conditions must hold: the exact host, since the scheme is registered for any host, and
  // this shell's own view as the sender.
  if (!is_app_uri(uri) || webkit_uri_scheme_request_get_web_view(request) != view_) {
    finish_text(request, 404, "text/plain", "not found");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto response = serve_asset(context_.assets, path ? path : "/", app_origin);
  finish_text(request, response.status, response.content_type, std::move(response.body), response.headers);
}

// open_local_file() gets the root and the requested path and decides; a refused path and a missing
// one give the page the same 404, and the path appears just in the debug log.
void GtkShell::serve_local_file(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = path ? open_local_file(local_root_, path) : std::nullopt;
  if (!file) {
    log::debug(log_target, "local file refused: {}", path ? path : "");
    finish_text(request, 404, "text/plain", "not found");
    return;
  }
  // TRUE hands the descriptor to the stream, which closes it; closing it here as well would hit a
  // descriptor number that may be in use again. Streaming also keeps a large file out of memory.
  GInputStream* stream = g_unix_input_stream_new(file->fd, TRUE);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, file->size);
  webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
  // The application's pages may read the file, no other origin.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(app_origin).c_str());
  // The response now owns the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void GtkShell::on_app_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkShell*>(self)->serve_app_file(request);
}

void GtkShell::on_local_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkShell*>(self)->serve_local_file(request);
}

// Returning TRUE tells WebKit that the reply is handled here, possibly after this function has
// returned. Messages that are not strings or come from a foreign page are dropped before PageCalls
// sees them.
gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // Only a page of the application's own scheme is answered, ever.
  if (!shell->calls_ || !shell->shows_own_page() || !jsc_value_is_string(value)) return TRUE;
  gchar* text = jsc_value_to_string(value);
  // The context is borrowed from the value; WebReply takes its own reference before the value
  // goes.
  shell->calls_->receive(text ? text : "", std::make_unique<WebReply>(reply, jsc_value_get_context(value)));
  g_free(text);
  return TRUE;
}

// Decides where the view may go. The application's own address is used; an https address is
// ignored as a navigation, and as a new window it is ignored too but offered to the plug-in host.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // The other kind of decision concerns responses and is left to WebKit. The cast below is valid
  // for these two kinds alone.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second view: a new window's address goes to the user's browser, if it may.
    webkit_policy_decision_ignore(decision);
    if (uri && shell->plugins_) shell->plugins_->open_externally(uri);
    return TRUE;
  }
  if (is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    log::debug(log_target, "navigation refused: {}", uri ? uri : "");
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Null means no new view, so a script that opens a window gets none.
GtkWidget* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean GtkShell::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  // Cancelled loads and loads stopped by a policy decision are expected, for instance after
  // on_decide_policy ignores one, so they are not worth a warning.
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    log::warn(log_target, "page load failed: {}: {}", uri ? uri : "", error ? error->message : "");
  return TRUE;  // no error page: it would be a page of another origin
}

// At the commit the view's address is already that of the new page, so the check here sees where
// the view has arrived. A foreign page ends the bridge's current page.
void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (event == WEBKIT_LOAD_COMMITTED && !shell->shows_own_page() && shell->bridge_) shell->bridge_->end_page();
}

void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  log::error(log_target, "the page's web process ended ({}); reloading the page",
             reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory or terminated");
  // The bridge drops the dead page before a new one loads.
  if (shell->bridge_) shell->bridge_->end_page();
  // During shutdown the page is not loaded again.
  if (shell->running_) webkit_web_view_load_uri(view, std::string(app_root).c_str());
}

gboolean GtkShell::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // TRUE suppresses WebKit's own context menu.
  return TRUE;
}

// Remembers the press because start_dragging() is called later by a message from the page, when
// the GTK event is gone. Double and triple clicks arrive as other event types and are skipped.
// FALSE lets the view handle the click as usual.
gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (event->type == GDK_BUTTON_PRESS) {
    shell->last_press_ = {event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                          event->time};
  }
  return FALSE;
}

// The state comes from the window system, so it stays right when the user maximizes the window by
// other means than toggle_maximize_window().
gboolean GtkShell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<GtkShell*>(self)->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

// Reached when the window is destroyed outside teardown(). The pointers are cleared first so that
// later calls see no window, and the stored status is passed on, so a code set by exit() is kept.
void GtkShell::on_window_destroy(GtkWidget*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->window_ = nullptr;
  shell->view_ = nullptr;
  shell->quit(shell->exit_status_);
}

gboolean GtkShell::on_quit_signal(gpointer self) {
  static_cast<GtkShell*>(self)->quit(0);
  // The source stays installed, so its id is still valid when teardown() removes it.
  return G_SOURCE_CONTINUE;
}

// Presenting also raises the window when it is already visible.
void GtkShell::show_window() {
  if (!window_) return;
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkShell::minimize_window() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}

void GtkShell::toggle_maximize_window() {
  // A fixed-size window is left as it is.
  if (!window_ || !gtk_window_get_resizable(GTK_WINDOW(window_))) return;
  if (maximized_) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

void GtkShell::close_window() {
  // Works like the user's close button: the close request leads by default to the window's
  // destruction, and on_window_destroy then ends the loop.
  if (window_) gtk_window_close(GTK_WINDOW(window_));
}

// The window manager needs the button, position and time of the press that began the drag, taken
// here from the last recorded one.
void GtkShell::start_dragging() {
  if (!window_ || !gtk_widget_get_visible(window_)) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_.button), last_press_.x_root,
                             last_press_.y_root, last_press_.time);
}

// The call's own answer goes out before the loop ends.
void GtkShell::exit(int code) {
  exit_status_ = code;
  // A low-priority idle (300 in GLib) waits behind the default-priority ones (0), so a flush
  // queued by wake() is handled first.
  g_idle_add_full(G_PRIORITY_LOW, on_quit_later, this, nullptr);
}

// Sets the flag and leaves normally with status 0; run_desktop() reads the flag once run() has
// returned.
void GtkShell::restart() {
  restart_ = true;
  exit(0);
}

gboolean GtkShell::on_quit_later(gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // Reads the status when it runs, so the last of several exit() calls decides.
  shell->quit(shell->exit_status_);
  return G_SOURCE_REMOVE;
}

// Needs both the saved arguments and the program's path. On success execv does not return; the log
// line is reached only on failure.
void GtkShell::restart_process() {
  if (options_.argv.empty() || executable_.empty()) return;
  std::vector<char*> argv;
  // The pointers lead into options_.argv, which must stay unchanged until the call; the null after
  // them marks the end for execv.
  for (auto& arg : options_.argv) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // execv discards the process's memory, including unwritten stdio buffers, so they are flushed
  // first.
  std::fflush(stdout);
  std::fflush(stderr);
  // The program file by its name, so a program replaced meanwhile starts as the new one.
  ::execv(executable_.c_str(), argv.data());
  log::error(log_target, "restart failed: {}", std::strerror(errno));
}

std::unique_ptr<DesktopShell> make_desktop_shell(ShellOptions options) {
  return std::make_unique<GtkShell>(std::move(options));
}

}  // namespace orv::app::shell
