#pragma once
// The test host: a second shell beside the desktop window. It runs the real start-up,
// dispatcher and state, and serves the embedded front-end and the same bridge over HTTP
// and a WebSocket on 127.0.0.1, so a browser can drive the real back-end. libsoup 3
// carries both. Only a browser that presented the run's token is let in (gate.hpp).
//
// Routes:
//   /__bridge              the page's WebSocket (frames: frontend/src/bridge/socket.ts)
//   /__asset/<path>        a local file inside the data directory (convertFileSrc)
//   /__control/dialogs     POST: answers for the page's dialogs (dialog_script.hpp)
//   /__control/desktop     GET: the desktop operations the page asked for, in order
//   anything else          the embedded front-end, pages marked with the socket's path

#include "app/shell/bridge.hpp"
#include "app/shell/page_calls.hpp"
#include "app/shell/plugins.hpp"
#include "app/startup.hpp"
#include "host/dialog_script.hpp"
#include "host/gate.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace orv::test_host {

struct HostOptions {
  int port = 0;                                // 0: any free port
  std::vector<DialogAnswer> dialogs;           // answers queued at the start
  // Called once the host listens: its address with the token, and the token.
  std::function<void(const std::string& address, const Gate& gate)> ready;
};

class HostShell final : public app::Shell, public app::shell::PageLink, public app::shell::Desktop {
 public:
  explicit HostShell(HostOptions options);
  ~HostShell() override;

  int run(app::AppContext context, const std::function<void()>& setup, app::Dispatcher& dispatcher) override;

  // PageLink
  bool shows_own_page() const override;
  // A batch is taken once the page says so ({"taken":<batch>}), or once its socket closes.
  void deliver(const std::string& page, const std::string& batch, std::function<void()> taken) override;
  void wake() override;

  // Desktop
  void show_window() override;
  void minimize_window() override;
  void toggle_maximize_window() override;
  void close_window() override;
  void start_dragging() override;
  void choose_files(app::shell::FileDialogRequest request, std::function<void(std::vector<std::string>)> done) override;
  void show_message(app::shell::MessageRequest request, std::function<void(bool)> done) override;
  void open_uri(std::string uri, std::function<void(std::optional<std::string>)> done) override;
  void exit(int code) override;
  void restart() override;

  struct Client;

 private:
  void listen();
  void teardown();
  void quit(int status);
  void record(nlohmann::json operation);

  void serve(SoupServerMessage* msg, const char* path, GHashTable* query);
  void serve_control(SoupServerMessage* msg, std::string_view path);
  void serve_local_file(SoupServerMessage* msg, std::string_view encoded);
  void serve_front_end(SoupServerMessage* msg, std::string_view encoded);
  bool admitted(SoupServerMessage* msg, GHashTable* query, bool upgrade, bool control);

  void connected(SoupWebsocketConnection* connection);
  void received(const std::shared_ptr<Client>& client, std::string_view frame);
  void closed(Client* client);

  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self);
  static void on_socket_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                                gpointer self);
  static void on_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection,
                        gpointer self);
  static gboolean on_wake(gpointer self);
  static gboolean on_quit_signal(gpointer self);
  static gboolean on_quit_later(gpointer self);

  HostOptions options_;
  app::AppContext context_;
  app::Dispatcher* dispatcher_ = nullptr;
  std::shared_ptr<app::shell::Bridge> bridge_;
  std::unique_ptr<app::shell::PluginHost> plugins_;
  std::unique_ptr<app::shell::PageCalls> calls_;
  std::optional<Gate> gate_;
  DialogScript dialogs_;
  nlohmann::json desktop_log_ = nlohmann::json::array();
  SoupServer* server_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::vector<std::shared_ptr<Client>> clients_;
  std::shared_ptr<Client> current_;  // the client that said hello last
  std::filesystem::path data_dir_;
  std::vector<guint> sources_;
  guint quit_source_ = 0;
  int exit_status_ = 0;
};

}  // namespace orv::test_host
