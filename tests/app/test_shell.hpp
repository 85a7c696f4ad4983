#pragma once
// Plays the desktop shell's part for tests, without a window: hands calls to the
// dispatcher as the front-end sends them, answers "Command X not found" itself, keeps
// every channel's records, and records named events. Channel records reach the test
// directly, or (`through_bridge`) by the desktop shell's own road: a shell::Bridge and a
// page stand-in that takes each batch as it comes.

#include "app/command.hpp"
#include "app/dispatcher.hpp"
#include "app/front_end.hpp"
#include "app/state.hpp"
#include "core/runtime/runtime.hpp"
#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orv::app {

// How GoogleTest shows an answer in a failure message.
inline void PrintTo(const Reply& reply, std::ostream* os) {
  *os << (reply.ok ? "value " : "error ") << reply.body;
}

}  // namespace orv::app

namespace orv::test {

class TestShell {
 public:
  struct Options {
    std::size_t workers = 4;
    std::vector<app::CommandEntry> extra_commands;  // test-only rows after the program's table
    bool manage_state = true;
    std::string data_dir_name = "Orvikan";       // the data directory inside the temporary folder
    std::chrono::milliseconds channel_delay{0};  // a slow front-end: each send takes this long
    bool through_bridge = false;                 // channels through a shell::Bridge (no channel_delay)
    app::StateOptions state;                     // e.g. endpoints moved to a loopback server

    // The defaults with every service address moved to `origin` (a loopback server's).
    static Options services_at(std::string_view origin) {
      Options o;
      o.state.endpoints = core::http::Endpoints{}.at_origin(origin);
      return o;
    }
  };

  // The answer of one call, once it comes.
  class Pending {
   public:
    std::optional<app::Reply> wait_for(std::chrono::milliseconds limit) const;
    app::Reply wait() const;  // fails the test after 10 s
    bool answered() const;
    std::thread::id answered_on() const;
    int answers() const;  // how many times the call was answered (must be 1)

   private:
    friend class TestShell;
    struct State;
    std::shared_ptr<State> state_;
  };

  TestShell();
  explicit TestShell(Options options);
  ~TestShell();
  TestShell(const TestShell&) = delete;
  TestShell& operator=(const TestShell&) = delete;

  const std::filesystem::path& data_dir() const { return data_dir_; }
  std::shared_ptr<const app::AppState> state() const { return dispatcher_->state(); }
  core::runtime::Runtime& runtime() { return *runtime_; }
  app::Dispatcher& dispatcher() { return *dispatcher_; }

  Pending start(std::string_view command, nlohmann::json args = nlohmann::json::object());
  Pending start_bytes(std::string_view command, std::string body);
  app::Reply call(std::string_view command, nlohmann::json args = nlohmann::json::object());
  app::Reply call_bytes(std::string_view command, std::string body);

  // A new front-end channel; the text is what the front-end puts in the arguments.
  std::string open_channel();
  std::vector<std::string> channel_records(const std::string& channel) const;
  // The front-end stops listening: later sends on the channel fail (through the bridge:
  // its records are dropped).
  void close_channel(const std::string& channel);
  // Waits until the channel holds `count` records (false after `limit`).
  bool wait_for_records(const std::string& channel, std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // A front-end that has stopped taking records: while held, senders wait (tasks without
  // their thread). Through the bridge the page stand-in takes no batch meanwhile, so
  // senders wait once their channel's bound is reached.
  void hold_channels(bool held);

  std::vector<std::pair<std::string, std::string>> events() const;
  // Waits until `count` events have come (false after `limit`).
  bool wait_for_events(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  class Channels;
  class Sink;
  class Page;
  class Responder;
  class Events;

  Pending start_call(app::Call call);

  TempDir dir_{"orvikan-shell"};
  std::filesystem::path data_dir_;
  std::vector<app::CommandEntry> table_;
  std::shared_ptr<Channels> channels_;
  std::shared_ptr<Page> page_;  // through_bridge only
  std::shared_ptr<Events> events_;
  std::unique_ptr<core::runtime::Runtime> runtime_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
};

}  // namespace orv::test
