/*
 * Serves the launcher's page over HTTP and joins it to the back-end by a WebSocket, all on one
 * GLib main loop. Each request passes admitted() before it reaches assets, local files, control
 * routes or the handshake. Page messages go from received() to calls_, whose answers return
 * through SocketReply, while the bridge pushes batches through deliver() and hears through a
 * callback when the page has taken them. Window and dialog operations are recorded instead of
 * carried out. run() builds the parts in order of dependence, and teardown() takes them down.
 */
#include "host/host_shell.hpp"

#include "app/fatal.hpp"
#include "app/shell/assets.hpp"
#include "app/shell/linux/local_file.hpp"

#include <fmt/format.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <limits>
#include <cstdio>
#include <iostream>

namespace orv::test_host {

namespace {

namespace shell = app::shell;

constexpr std::string_view bridge_path = "/__bridge";
constexpr std::string_view file_prefix = "/__asset/";
constexpr std::string_view control_prefix = "/__control/";
// 64 MiB, that is 67,108,864 bytes, for one incoming message.
constexpr gsize max_frame_bytes = 64 * 1024 * 1024;
// The page learns from this element that the host serves it, and where its socket is.
const std::string host_meta = fmt::format(R"(<meta name="orvikan-bridge" content="{}">)", bridge_path);

// Invalid UTF-8 is replaced instead of raising an exception, which matters because many callers
// run inside callbacks from C libraries.
std::string dump(const nlohmann::json& json) { return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// The body is copied into the message, so callers may pass a local buffer or a temporary. The type
// goes through a std::string because a view need not end in a null.
void respond(SoupServerMessage* msg, int status, std::string_view type, std::string_view body) {
  soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
  soup_server_message_set_response(msg, std::string(type).c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

void add_header(SoupServerMessage* msg, const char* name, const std::string& value) {
  soup_message_headers_append(soup_server_message_get_response_headers(msg), name, value.c_str());
}

// The view points into the message's own headers and must not outlive them. nullopt means the
// header is absent, which differs from a header with an empty value.
std::optional<std::string_view> request_header(SoupServerMessage* msg, const char* name) {
  const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// The view belongs to the message's URI; a missing or empty path counts as "/".
std::string_view encoded_path(SoupServerMessage* msg) {
  const char* path = g_uri_get_path(soup_server_message_get_uri(msg));
  return path && *path ? path : "/";
}

// The lower-case copy serves only to find the tag in any spelling, such as "</HEAD>". It has the
// same length, so the offset holds for the original text. Without the tag the element goes to the
// very start.
std::string with_host_meta(std::string html) {
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto at = lower.find("</head>");
  html.insert(at == std::string::npos ? 0 : at, host_meta);
  return html;
}

bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

// One page load's socket.
struct HostShell::Client {
  // Takes a reference of its own, so the connection outlives the callback that handed it over.
  explicit Client(SoupWebsocketConnection* c) : connection(c) { g_object_ref(connection); }
  ~Client() {
    // The handlers carry this object's bare address, so they must be gone before it is.
    g_signal_handlers_disconnect_by_data(connection, this);
    g_object_unref(connection);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Text for a socket that is no longer open is dropped. A batch lost this way still gets its
  // callback, from closed().
  void send(const std::string& text) {
    if (soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_OPEN) return;
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_TEXT, bytes);
    g_bytes_unref(bytes);
  }
  void close(gushort code, const char* reason) {
    if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(connection, code, reason);
  }

  // The batches up to `batch` are taken (all of them: the socket went).
  void taken(std::uint64_t batch = std::numeric_limits<std::uint64_t>::max()) {
    // The callbacks are moved out first and run after the loop, because one of them may deliver a
    // new batch and so change untaken. Numbers rise along the queue: with 3, 4 and 5 waiting,
    // taken(4) runs 3 and 4 and leaves 5.
    std::vector<std::function<void()>> done;
    while (!untaken.empty() && untaken.front().first <= batch) {
      done.push_back(std::move(untaken.front().second));
      untaken.pop_front();
    }
    for (auto& f : done) f();
  }

  SoupWebsocketConnection* connection;
  // Not owned; set by connected() before any signal can use it.
  HostShell* shell = nullptr;
  std::string page;  // the token its hello named; empty before
  // The number of the last batch sent on this socket; the first one is 1.
  std::uint64_t batches = 0;
  std::deque<std::pair<std::uint64_t, std::function<void()>>> untaken;  // sent, not yet taken
};

namespace {

// The answer to one message travels back on the socket it came by, if that is still open.
class SocketReply final : public shell::ReplySlot {
 public:
  // Holds the client weakly, so a late answer neither keeps a closed socket alive nor reaches
  // freed memory.
  SocketReply(std::weak_ptr<HostShell::Client> client, std::uint64_t id) : client_(std::move(client)), id_(id) {}
  void send(std::string text) override {
    // The text is inserted unquoted, so it must already be JSON: id 7 and the text null give
    // {"reply":7,"answer":null}.
    if (auto client = client_.lock()) client->send(fmt::format(R"({{"reply":{},"answer":{}}})", id_, text));
  }

 private:
  std::weak_ptr<HostShell::Client> client_;
  std::uint64_t id_;
};

}  // namespace

HostShell::HostShell(HostOptions options) : options_(std::move(options)) {
  dialogs_.add(std::move(options_.dialogs));
}

// Covers a run that ended by an exception, such as a failed listen(). After a normal run this is
// the second teardown, so each step there has to bear being repeated.
HostShell::~HostShell() { teardown(); }

// Blocks until quit() ends the loop. The bridge comes first, as the plugins and page calls are
// built on it.
int HostShell::run(app::AppContext context, const std::function<void()>& setup, app::Dispatcher& dispatcher) {
  context_ = std::move(context);
  dispatcher_ = &dispatcher;
  const auto* window = context_.config.window("main");
  std::string label = window ? window->label : "main";
  bridge_ = std::make_shared<shell::Bridge>(*this);
  plugins_ = std::make_unique<shell::PluginHost>(*this, *bridge_, label);
  calls_ = std::make_unique<shell::PageCalls>(*bridge_, *plugins_, dispatcher, context_.permissions, label);

  // Must run before the state is read. If there is still no state afterwards, data_dir_ stays
  // empty and local files are answered with 404.
  setup();
  if (auto state = dispatcher.state()) data_dir_ = state->data_dir;
  dispatcher.set_app_handle(bridge_->app_handle());

  loop_ = g_main_loop_new(nullptr, FALSE);
  listen();
  // GLib runs these handlers from the main loop and not in signal context, so they may call
  // ordinary code.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sources_.push_back(g_unix_signal_add(signal, on_quit_signal, this));
  g_main_loop_run(loop_);
  teardown();
  return exit_status_;
}

void HostShell::listen() {
  server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "orvikan-test-host", nullptr));
  GError* error = nullptr;
  // Port 0 lets the system choose a free one, which is why the actual port is read back from the
  // server below.
  if (!soup_server_listen_local(server_, static_cast<guint>(options_.port), SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string cause = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw app::FatalStop("test host: cannot listen on 127.0.0.1: " + cause);
  }
  GSList* uris = soup_server_get_uris(server_);
  int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // Possible only now, since the authority includes the port. The handlers use gate_ without a
  // check, so it must exist before the loop serves a request.
  gate_ = make_gate(fmt::format("127.0.0.1:{}", port));

  // A null path makes this the handler for whatever has no more specific one.
  soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
  // The plain handler of the socket's path runs before the handshake and refuses it
  // unless the gate admits it; the handshake then checks Origin once more.
  std::string socket_path(bridge_path);
  soup_server_add_handler(server_, socket_path.c_str(), on_socket_request, this, nullptr);
  auto origin = gate_->origin();
  soup_server_add_websocket_handler(server_, socket_path.c_str(), origin.c_str(), nullptr, on_socket, this, nullptr);

  // Called last, when the address it hands out already accepts connections.
  if (options_.ready) options_.ready(origin + "/?token=" + gate_->token, *gate_);
}

// The order matters: the bridge is detached first, then the timers and signal sources go, then the
// sockets and the server. The loop object is released last because closing still needs its context
// to run.
void HostShell::teardown() {
  if (bridge_) bridge_->detach();
  for (guint id : sources_) g_source_remove(id);
  sources_.clear();
  if (quit_source_) g_source_remove(quit_source_);
  quit_source_ = 0;
  current_.reset();
  // The close frames go out first. Clearing the list then destroys the clients and disconnects
  // their handlers, so closed() no longer runs for them and callbacks still in untaken are dropped
  // uncalled.
  for (auto& client : clients_) client->close(SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "the host stops");
  clients_.clear();
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
    server_ = nullptr;
  }
  // Run what is still queued (wake-ups, closing handshakes), then stop.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (dispatcher_) dispatcher_->set_app_handle(nullptr);
  dispatcher_ = nullptr;
  if (loop_) {
    g_main_loop_unref(loop_);
    loop_ = nullptr;
  }
}

// The status is kept even when no loop is running; run() returns it.
void HostShell::quit(int status) {
  exit_status_ = status;
  if (loop_ && g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
}

// Printed and flushed at once, so a parent process can wait for the line, and kept for the control
// route "desktop". Printing comes first because the value is then moved away.
void HostShell::record(nlohmann::json operation) {
  std::cout << "desktop " << dump(operation) << std::endl;
  desktop_log_.push_back(std::move(operation));
}

// On false the message already carries its answer, a redirect or a 403, and the caller must not
// add another.
bool HostShell::admitted(SoupServerMessage* msg, GHashTable* query, bool upgrade, bool control) {
  // There is no table at all when the address has no query. "?token=" gives an empty text and not
  // a missing token, and the gate can tell the two apart.
  const char* token = query ? static_cast<const char*>(g_hash_table_lookup(query, "token")) : nullptr;
  // The request borrows its texts from the message and the query, so it is for use within this
  // call only.
  Request request{
      .host = request_header(msg, "Host").value_or(""),
      .origin = request_header(msg, "Origin"),
      .cookies = request_header(msg, "Cookie").value_or(""),
      .token = token ? std::optional<std::string_view>(token) : std::nullopt,
      .authorization = request_header(msg, "Authorization").value_or(""),
      .upgrade = upgrade,
      .control = control,
  };
  auto decision = judge(*gate_, request);
  if (decision.verdict == Verdict::admit) return true;
  if (decision.verdict == Verdict::exchange) {
    // The address without its query, so the token stays out of the page's own address.
    soup_server_message_set_status(msg, SOUP_STATUS_SEE_OTHER, nullptr);
    // "/library?token=abc" leads to "/library".
    add_header(msg, "Location", std::string(encoded_path(msg)));
    add_header(msg, "Set-Cookie", gate_->cookie());
    add_header(msg, "Cache-Control", "no-store");
    add_header(msg, "Referrer-Policy", "no-referrer");
    return false;
  }
  std::cerr << "test host: refused " << soup_server_message_get_method(msg) << ' ' << encoded_path(msg) << ": "
            << decision.reason << std::endl;
  respond(msg, SOUP_STATUS_FORBIDDEN, "text/plain", "forbidden: " + decision.reason);
  return false;
}

void HostShell::on_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer self) {
  static_cast<HostShell*>(self)->serve(msg, nullptr, query);
}

void HostShell::serve(SoupServerMessage* msg, const char*, GHashTable* query) {
  auto path = encoded_path(msg);
  std::string_view method = soup_server_message_get_method(msg);
  // Checked first, because control requests are judged by other rules: the page's session does not
  // open them, and the bearer token does.
  if (starts_with(path, control_prefix)) {
    if (admitted(msg, query, false, true)) serve_control(msg, path.substr(control_prefix.size()));
    return;
  }
  // Comes before the check of the method, so a refused request gets 403 whatever its method is.
  if (!admitted(msg, query, false, false)) return;
  if (method != "GET" && method != "HEAD") {
    respond(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "method not allowed");
    return;
  }
  if (starts_with(path, file_prefix)) {
    serve_local_file(msg, path.substr(file_prefix.size()));
    return;
  }
  serve_front_end(msg, path);
}

void HostShell::serve_front_end(SoupServerMessage* msg, std::string_view encoded) {
  auto response = shell::serve_asset(context_.assets, encoded, gate_->origin());
  // Only a page that was found gets the element; scripts, images and error answers pass unchanged.
  if (response.status == 200 && response.content_type == "text/html") response.body = with_host_meta(std::move(response.body));
  for (const auto& [name, value] : response.headers) add_header(msg, name.c_str(), value);
  add_header(msg, "Cache-Control", "no-store");
  respond(msg, response.status, response.content_type, response.body);
}

void HostShell::serve_local_file(SoupServerMessage* msg, std::string_view encoded) {
  // The prefix has swallowed the slash that begins the path, so it is put back:
  // "/__asset/%2Fd%2Fa.png" is looked up as "/%2Fd%2Fa.png".
  auto file = data_dir_.empty() ? std::nullopt : shell::open_local_file(data_dir_, "/" + std::string(encoded));
  if (!file) {
    respond(msg, SOUP_STATUS_NOT_FOUND, "text/plain", "not found");
    return;
  }
  std::string body(static_cast<std::size_t>(file->size), '\0');
  std::size_t got = 0;
  // read() may return less than was asked for, so it is repeated until the size noted at opening
  // is reached. If the file has shrunk since, the body is cut to what was read.
  while (got < body.size()) {
    auto n = ::read(file->fd, body.data() + got, body.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(file->fd);
  body.resize(got);
  add_header(msg, "Access-Control-Allow-Origin", gate_->origin());
  respond(msg, SOUP_STATUS_OK, file->content_type, body);
}

void HostShell::serve_control(SoupServerMessage* msg, std::string_view route) {
  std::string_view method = soup_server_message_get_method(msg);
  if (route == "dialogs" && method == "POST") {
    GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The data pointer may be null for an empty body, and a std::string must not be built from
    // null.
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    try {
      // Parsing finishes before anything is added, so a faulty list leaves the queue as it was.
      // The exception is caught here because it must not pass through the C library that called
      // us.
      dialogs_.add(parse_dialog_answers(text));
    } catch (const std::exception& e) {
      respond(msg, SOUP_STATUS_BAD_REQUEST, "text/plain", e.what());
      return;
    }
    respond(msg, SOUP_STATUS_OK, "application/json",
            dump({{"queued", dialogs_.queued()}, {"open", dialogs_.open_dialogs()}}));
    return;
  }
  if (route == "desktop" && method == "GET") {
    respond(msg, SOUP_STATUS_OK, "application/json", dump(desktop_log_));
    return;
  }
  respond(msg, SOUP_STATUS_NOT_FOUND, "text/plain", "not found");
}

void HostShell::on_socket_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer self) {
  // The result is not needed: a refusal has set a status, and libsoup then skips the handshake.
  // Admission sets none, so the handshake goes on.
  static_cast<HostShell*>(self)->admitted(msg, query, true, false);
}

void HostShell::on_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection,
                          gpointer self) {
  static_cast<HostShell*>(self)->connected(connection);
}

void HostShell::connected(SoupWebsocketConnection* connection) {
  // Without this libsoup's much smaller default would close the socket on a large message.
  soup_websocket_connection_set_max_incoming_payload_size(connection, max_frame_bytes);
  auto client = std::make_shared<Client>(connection);
  client->shell = this;
  // The list owns the client; the signal handlers below hold only its bare address.
  clients_.push_back(client);
  g_signal_connect(connection, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
                     auto* raw = static_cast<Client*>(data);
                     if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
                     auto& list = raw->shell->clients_;
                     // Finds the shared pointer for the bare address, because a reply slot needs
                     // one to watch the client. A client no longer listed is ignored.
                     auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == raw; });
                     if (it == list.end()) return;
                     gsize size = 0;
                     const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
                     raw->shell->received(*it, std::string_view(data_bytes ? data_bytes : "", size));
                   }),
                   client.get());
  g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                     auto* raw = static_cast<Client*>(data);
                     raw->shell->closed(raw);
                   }),
                   client.get());
}

void HostShell::received(const std::shared_ptr<Client>& client, std::string_view text) {
  // With exceptions turned off, bad JSON comes back as a discarded value and the frame is ignored.
  // Two forms are understood: {"taken":4} and {"id":1,"message":{...}}.
  auto frame = nlohmann::json::parse(text, nullptr, false);
  if (frame.is_discarded() || !frame.is_object()) return;
  if (auto taken = frame.find("taken"); taken != frame.end()) {
    if (taken->is_number_unsigned()) client->taken(taken->get<std::uint64_t>());
    return;
  }
  auto id = frame.find("id");
  auto message = frame.find("message");
  if (id == frame.end() || !id->is_number_unsigned() || message == frame.end() || !message->is_object()) return;
  // The type is checked before the text is read, since a page could send a number here and get()
  // would throw.
  auto kind = message->value("kind", nlohmann::json()).is_string() ? (*message)["kind"].get<std::string>() : "";
  auto page = message->value("page", nlohmann::json()).is_string() ? (*message)["page"].get<std::string>() : "";
  if (kind == "hello") {
    // One hello per page load; the newest page replaces any older one, whose calls
    // would never be answered again.
    if (!client->page.empty() || page.empty()) return;
    client->page = page;
    // Closing only starts the farewell. The old clients leave the list later, in closed(), when
    // current_ already names the new page, so their end does not end that page.
    for (const auto& other : clients_)
      if (other != client) other->close(4000, "replaced by a newer page");
    current_ = client;
  } else if (client->page.empty() || page != client->page) {
    return;  // a socket speaks for its own page only
  }
  calls_->receive(dump(*message), std::make_unique<SocketReply>(client, id->get<std::uint64_t>()));
}

void HostShell::closed(Client* client) {
  // Only the current page's socket ends the page; one that was already replaced just goes.
  if (current_.get() == client) {
    current_.reset();
    bridge_->end_page();
  }
  // Runs the callbacks still waiting, so no sender waits for a page that is gone. current_ is
  // already cleared, so a batch delivered from such a callback is finished at once.
  client->taken();
  // Last, because this may destroy the client.
  std::erase_if(clients_, [&](const auto& c) { return c.get() == client; });
}

bool HostShell::shows_own_page() const { return current_ != nullptr; }

void HostShell::deliver(const std::string& page, const std::string& batch, std::function<void()> taken) {
  // A batch for a page that is not there counts as taken at once, so the bridge does not wait for
  // it.
  if (!current_ || current_->page != page) {
    taken();
    return;
  }
  const std::uint64_t number = ++current_->batches;
  // Queued before sending, so the callback is in place whatever becomes of the send. The batch is
  // already JSON: [5] as the first one gives {"deliver":[5],"batch":1}.
  current_->untaken.emplace_back(number, std::move(taken));
  current_->send(fmt::format(R"({{"deliver":{},"batch":{}}})", batch, number));
}

// GLib allows this from any thread; the flush itself then runs on the loop's thread. The default
// priority keeps it from waiting behind other work as a normal idle task would.
void HostShell::wake() { g_idle_add_full(G_PRIORITY_DEFAULT, on_wake, this, nullptr); }

gboolean HostShell::on_wake(gpointer self) {
  auto* host = static_cast<HostShell*>(self);
  if (host->bridge_) host->bridge_->flush();
  return G_SOURCE_REMOVE;
}

gboolean HostShell::on_quit_signal(gpointer self) {
  static_cast<HostShell*>(self)->quit(0);
  // The source stays installed, so its id in sources_ remains valid until teardown() removes it.
  return G_SOURCE_CONTINUE;
}

gboolean HostShell::on_quit_later(gpointer self) {
  auto* host = static_cast<HostShell*>(self);
  // Returning G_SOURCE_REMOVE ends the timer, so its id is cleared first; otherwise teardown()
  // would remove a source that no longer exists.
  host->quit_source_ = 0;
  host->quit(host->exit_status_);
  return G_SOURCE_REMOVE;
}

void HostShell::show_window() { record({{"op", "show_window"}}); }
void HostShell::minimize_window() { record({{"op", "minimize_window"}}); }
void HostShell::toggle_maximize_window() { record({{"op", "toggle_maximize_window"}}); }
void HostShell::close_window() { record({{"op", "close_window"}}); }
void HostShell::start_dragging() { record({{"op", "start_dragging"}}); }

void HostShell::choose_files(shell::FileDialogRequest request, std::function<void(std::vector<std::string>)> done) {
  // Recorded before the dialog is handed on, so the log shows the request ahead of whatever its
  // answer sets off.
  record(describe(request));
  dialogs_.choose_files(std::move(done));
}

void HostShell::show_message(shell::MessageRequest request, std::function<void(bool)> done) {
  record(describe(request));
  dialogs_.show_message(std::move(done));
}

// Nothing is opened: the address is only noted.
void HostShell::open_uri(std::string uri, std::function<void(std::optional<std::string>)> done) {
  record({{"op", "open_uri"}, {"uri", uri}});
  // nullopt reports success, as there is no error text.
  done(std::nullopt);
}

// The answer leaves before the host stops.
void HostShell::exit(int code) {
  record({{"op", "exit"}, {"code", code}});
  exit_status_ = code;
  // The 200 milliseconds give the loop time to send the reply. A second call keeps the running
  // timer but replaces the status, which is read only when the timer fires.
  if (!quit_source_) quit_source_ = g_timeout_add(200, on_quit_later, this);
}

// Only noted; the host goes on running.
void HostShell::restart() { record({{"op", "restart"}}); }

}  // namespace orv::test_host
