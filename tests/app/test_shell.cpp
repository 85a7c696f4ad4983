#include "app/test_shell.hpp"

#include "app/command_table.hpp"
#include "db/database.hpp"
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orv::test {

using namespace std::chrono_literals;

struct TestShell::Pending::State {
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::optional<app::Reply> reply;
  std::thread::id thread;
  int answers = 0;
};

std::optional<app::Reply> TestShell::Pending::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mu);
  state_->cv.wait_for(lock, limit, [&] { return state_->reply.has_value(); });
  return state_->reply;
}

app::Reply TestShell::Pending::wait() const {
  auto reply = wait_for(10s);
  EXPECT_TRUE(reply.has_value()) << "call not answered";
  return reply.value_or(app::Reply::error("<no answer>"));
}

bool TestShell::Pending::answered() const {
  std::lock_guard lock(state_->mu);
  return state_->reply.has_value();
}

std::thread::id TestShell::Pending::answered_on() const {
  std::lock_guard lock(state_->mu);
  return state_->thread;
}

int TestShell::Pending::answers() const {
  std::lock_guard lock(state_->mu);
  return state_->answers;
}

class TestShell::Channels {
 public:
  explicit Channels(std::chrono::milliseconds delay) : delay_(delay) {}

  std::uint32_t open() {
    std::lock_guard lock(mu_);
    records_[next_];
    return next_++;
  }

  bool send(std::uint32_t id, std::string json) {
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    std::unique_lock lock(mu_);
    released_.wait(lock, [&] { return !held_; });
    if (closed_.count(id)) return false;
    records_[id].push_back(std::move(json));
    cv_.notify_all();
    return true;
  }

  void close(std::uint32_t id) {
    std::lock_guard lock(mu_);
    closed_.insert(id);
  }

  void hold(bool held) {
    std::lock_guard lock(mu_);
    held_ = held;
    released_.notify_all();
  }

  std::vector<std::string> records(std::uint32_t id) const {
    std::lock_guard lock(mu_);
    auto it = records_.find(id);
    return it == records_.end() ? std::vector<std::string>{} : it->second;
  }

  bool wait_for(std::uint32_t id, std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] {
      auto it = records_.find(id);
      return it != records_.end() && it->second.size() >= count;
    });
  }

 private:
  std::chrono::milliseconds delay_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::condition_variable released_;
  bool held_ = false;
  std::map<std::uint32_t, std::vector<std::string>> records_;
  std::set<std::uint32_t> closed_;
  std::uint32_t next_ = 1;
};

namespace {

class ChannelToShell final : public app::ChannelSink {
 public:
  ChannelToShell(std::shared_ptr<void> channels, std::function<bool(std::string)> send)
      : keep_(std::move(channels)), send_(std::move(send)) {}
  bool send(std::string json) override { return send_(std::move(json)); }

 private:
  std::shared_ptr<void> keep_;
  std::function<bool(std::string)> send_;
};

std::uint32_t channel_id(const std::string& text) {
  auto id = app::parse_channel_ref(text);
  EXPECT_TRUE(id.has_value()) << text;
  return id.value_or(0);
}

}  // namespace

class TestShell::Responder final : public app::CallResponder {
 public:
  Responder(std::shared_ptr<Pending::State> state, std::shared_ptr<Channels> channels)
      : state_(std::move(state)), channels_(std::move(channels)) {}

  void answer(app::Reply reply) override {
    std::lock_guard lock(state_->mu);
    ++state_->answers;
    if (!state_->reply) {
      state_->reply = std::move(reply);
      state_->thread = std::this_thread::get_id();
    }
    state_->cv.notify_all();
  }

  std::shared_ptr<app::ChannelSink> channel(std::uint32_t id) override {
    auto channels = channels_;
    return std::make_shared<ChannelToShell>(
        channels, [channels, id](std::string json) { return channels->send(id, std::move(json)); });
  }

 private:
  std::shared_ptr<Pending::State> state_;
  std::shared_ptr<Channels> channels_;
};

class TestShell::Events final : public app::AppHandle {
 public:
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(std::string(event), std::move(payload));
    cv_.notify_all();
  }
  std::vector<std::pair<std::string, std::string>> all() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
};

TestShell::TestShell() : TestShell(Options{}) {}

TestShell::TestShell(Options options)
    : data_dir_(dir_.path() / options.data_dir_name),
      channels_(std::make_shared<Channels>(options.channel_delay)),
      events_(std::make_shared<Events>()) {
  auto program = app::command_table();
  table_.assign(program.begin(), program.end());
  for (auto& extra : options.extra_commands) table_.push_back(std::move(extra));
  runtime_ = std::make_unique<core::runtime::Runtime>(
      core::runtime::Options{.workers = options.workers, .blocking_threads = 8});
  dispatcher_ = std::make_unique<app::Dispatcher>(*runtime_, table_);
  dispatcher_->set_app_handle(events_);
  if (options.manage_state) {
    platform::MemoryCredentialStore store;
    auto pool = db::open_pool(data_dir_ / "orvik.db", store);
    dispatcher_->manage(app::AppState::create(std::move(pool), data_dir_, options.state));
  }
}

TestShell::~TestShell() {
  dispatcher_.reset();
  runtime_.reset();
}

TestShell::Pending TestShell::start_call(app::Call call) {
  Pending pending;
  pending.state_ = std::make_shared<Pending::State>();
  call.responder = std::make_shared<Responder>(pending.state_, channels_);
  app::invoke(*dispatcher_, std::move(call));
  return pending;
}

TestShell::Pending TestShell::start(std::string_view command, nlohmann::json args) {
  return start_call(app::Call{std::string(command), std::move(args), nullptr});
}

TestShell::Pending TestShell::start_bytes(std::string_view command, std::string body) {
  return start_call(app::Call{std::string(command), app::RawBody{std::move(body)}, nullptr});
}

app::Reply TestShell::call(std::string_view command, nlohmann::json args) {
  return start(command, std::move(args)).wait();
}

app::Reply TestShell::call_bytes(std::string_view command, std::string body) {
  return start_bytes(command, std::move(body)).wait();
}

std::string TestShell::open_channel() { return "__CHANNEL__:" + std::to_string(channels_->open()); }

std::vector<std::string> TestShell::channel_records(const std::string& channel) const {
  return channels_->records(channel_id(channel));
}

bool TestShell::wait_for_records(const std::string& channel, std::size_t count,
                                 std::chrono::milliseconds limit) const {
  return channels_->wait_for(channel_id(channel), count, limit);
}

void TestShell::close_channel(const std::string& channel) { channels_->close(channel_id(channel)); }

void TestShell::hold_channels(bool held) { channels_->hold(held); }

std::vector<std::pair<std::string, std::string>> TestShell::events() const { return events_->all(); }

bool TestShell::wait_for_events(std::size_t count, std::chrono::milliseconds limit) const {
  return events_->wait_for(count, limit);
}

}  // namespace orv::test
