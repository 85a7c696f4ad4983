/*
 * Stands in for the front-end and the window, so that tests can send commands to a real dispatcher
 * and watch replies, channel records and events. A call gets a responder that shares its state
 * with the Pending handed to the test, so the reply can come on any thread. Channel records end up
 * in one Channels object, either straight from a Sink or through a bridge and the Page, whose
 * thread plays the main loop. Waiting is done on condition variables with a time limit. The hold
 * switch stops the flow at the Channels object or at the page, depending on the road in use.
 */
#include "app/test_shell.hpp"

#include "app/command_table.hpp"
#include "app/shell/bridge.hpp"
#include "core/runtime/event.hpp"
#include "db/database.hpp"
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orv::test {

using namespace std::chrono_literals;

// Shared by the test's Pending and the call's responder, so either may go first. reply and thread
// belong to the first answer, while answers counts the later ones too; mu guards all three.
struct TestShell::Pending::State {
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::optional<app::Reply> reply;
  std::thread::id thread;
  int answers = 0;
};

// Gives a copy, or nothing if the limit passes first. The reply stays in place, so waiting again
// gives the same one.
std::optional<app::Reply> TestShell::Pending::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mu);
  state_->cv.wait_for(lock, limit, [&] { return state_->reply.has_value(); });
  return state_->reply;
}

// On a timeout the test is marked as failed and an error reply is returned, so the caller can go
// on without checking for a missing value.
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

// The records of all channels behind one mutex. cv_ wakes tests that wait for records and
// released_ wakes senders blocked by a hold; tasks wait on release_ instead, which does not block
// their thread.
class TestShell::Channels {
 public:
  explicit Channels(std::chrono::milliseconds delay) : delay_(delay) {}

  // Creates the empty record list along with the id. Ids start at 1, so the 0 that channel_id
  // falls back to is not one handed out here.
  std::uint32_t open() {
    std::lock_guard lock(mu_);
    records_[next_];
    return next_++;
  }

  bool send(std::uint32_t id, std::string json) {
    // Sleeps before taking the lock, so a slow channel does not hold up readers or other senders.
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    std::unique_lock lock(mu_);
    // Blocks the calling thread during a hold. Whether the channel is closed is looked at only
    // afterwards, so closing it during the hold makes this send fail.
    released_.wait(lock, [&] { return !held_; });
    return keep(id, json);
  }

  // Does not wait for a hold to end. On full and on gone the text is left untouched, so the caller
  // still has it and can offer it again; only taken moves it away.
  app::ChannelSink::Offer offer(std::uint32_t id, std::string& json) {
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    std::lock_guard lock(mu_);
    if (held_) return app::ChannelSink::Offer::full;
    return keep(id, json) ? app::ChannelSink::Offer::taken : app::ChannelSink::Offer::gone;
  }

  // Copies the event under the lock and awaits it without the lock, since a suspended task must
  // not keep a mutex. With no hold it completes at once. A new hold may begin before the caller's
  // next offer, which can then be full again.
  core::runtime::Task<bool> ready() {
    std::shared_ptr<core::runtime::Event> release;
    {
      std::lock_guard lock(mu_);
      release = release_;
    }
    if (release) co_await release->wait();
    co_return true;
  }

  // A record that came through the bridge.
  void receive(std::uint32_t id, std::string json) {
    std::lock_guard lock(mu_);
    keep(id, json);
  }

  void close(std::uint32_t id) {
    std::lock_guard lock(mu_);
    closed_.insert(id);
  }

  // Holding twice keeps the same event, so tasks already waiting are not left behind: hold(true),
  // hold(true), hold(false) sets one event once. The next hold makes a new one.
  void hold(bool held) {
    std::shared_ptr<core::runtime::Event> release;
    {
      std::lock_guard lock(mu_);
      held_ = held;
      if (held && !release_) release_ = std::make_shared<core::runtime::Event>();
      if (!held) release = std::exchange(release_, nullptr);
      released_.notify_all();
    }
    // Set outside the lock, because a task that resumes may go straight into offer(), which takes
    // mu_.
    if (release) release->set();
  }

  std::vector<std::string> records(std::uint32_t id) const {
    std::lock_guard lock(mu_);
    // Looks up with find so that asking for an unknown id does not create a channel.
    auto it = records_.find(id);
    return it == records_.end() ? std::vector<std::string>{} : it->second;
  }

  bool wait_for(std::uint32_t id, std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    // True from count records upwards. An id without a list is never satisfied, not even for a
    // count of 0, and runs into the limit.
    return cv_.wait_for(lock, limit, [&] {
      auto it = records_.find(id);
      return it != records_.end() && it->second.size() >= count;
    });
  }

 private:
  // With mu_ held.
  bool keep(std::uint32_t id, std::string& json) {
    // Comes before the move, so a refused record stays with the caller.
    if (closed_.count(id)) return false;
    records_[id].push_back(std::move(json));
    cv_.notify_all();
    return true;
  }

  std::chrono::milliseconds delay_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::condition_variable released_;
  bool held_ = false;
  std::shared_ptr<core::runtime::Event> release_;  // set when the hold ends
  std::map<std::uint32_t, std::vector<std::string>> records_;
  std::set<std::uint32_t> closed_;
  std::uint32_t next_ = 1;
};

namespace {

std::uint32_t channel_id(const std::string& text) {
  auto id = app::parse_channel_ref(text);
  EXPECT_TRUE(id.has_value()) << text;
  return id.value_or(0);
}

}  // namespace

// One channel's sending end, straight to the test.
class TestShell::Sink final : public app::ChannelSink {
 public:
  Sink(std::shared_ptr<Channels> channels, std::uint32_t id) : channels_(std::move(channels)), id_(id) {}
  bool send(std::string json) override { return channels_->send(id_, std::move(json)); }
  Offer offer(std::string& json) override { return channels_->offer(id_, json); }
  core::runtime::Task<bool> ready() override { return channels_->ready(); }

 private:
  std::shared_ptr<Channels> channels_;
  std::uint32_t id_;
};

// The page behind a shell::Bridge. Its own thread plays the main loop: it flushes the
// bridge when woken and takes every batch at once, unless held; then it keeps them
// until the hold ends.
class TestShell::Page final : public app::shell::PageLink {
 public:
  // The bridge is asked for channels under the same token its page was begun with.
  static constexpr std::string_view token = "test-page";

  // The thread starts in the body, when every member it uses has been built, and after the page
  // has begun.
  explicit Page(std::shared_ptr<Channels> channels) : channels_(std::move(channels)) {
    bridge_->begin_page(std::string(token));
    loop_ = std::thread([this] { run(); });
  }
  // The flag is set under the lock so the loop cannot miss it between its test and its sleep. The
  // join comes before detach because the loop may still be in flush(), and detach comes before the
  // members go because the bridge refers to this page.
  ~Page() override {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    loop_.join();
    bridge_->detach();
  }

  std::shared_ptr<app::ChannelSink> channel(std::uint32_t id) { return bridge_->channel(std::string(token), id); }

  void hold(bool held) {
    {
      std::lock_guard lock(mu_);
      held_ = held;
    }
    cv_.notify_all();
  }

  bool shows_own_page() const override { return true; }
  // Stores the records at once, even during a hold; what a hold keeps back is the taken callback.
  // An item such as {"channel":7,"message":{"a":1}} becomes the record {"a":1} on channel 7, and
  // items without a message are passed over.
  void deliver(const std::string&, const std::string& batch, std::function<void()> taken) override {
    // Ordered: a record's text stays as it was sent.
    for (const auto& item : nlohmann::ordered_json::parse(batch))
      if (item.contains("message")) channels_->receive(item["channel"].get<std::uint32_t>(), item["message"].dump());
    std::lock_guard lock(mu_);
    untaken_.push_back(std::move(taken));
  }
  // Only leaves a mark for the loop, so the flush does not run inside the caller. Several wakes
  // before the loop looks become one flush.
  void wake() override {
    {
      std::lock_guard lock(mu_);
      woken_ = true;
    }
    cv_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    while (true) {
      // held_ is part of the condition so that the loop sleeps during a hold instead of spinning
      // on batches it may not take.
      cv_.wait(lock, [&] { return stopping_ || woken_ || (!held_ && !untaken_.empty()); });
      if (stopping_) return;
      if (woken_) {
        // Cleared before the flush: a wake that arrives during it sets the flag again and leads to
        // another round. The lock is given up because deliver() and wake() take it.
        woken_ = false;
        lock.unlock();
        bridge_->flush();
        lock.lock();
      }
      if (held_) continue;
      // Takes the whole list out, then runs the callbacks without the lock, so one that leads back
      // into wake() or deliver() does not deadlock. clear() puts the moved-from vector into a
      // known state.
      auto taken = std::move(untaken_);
      untaken_.clear();
      lock.unlock();
      for (auto& t : taken) t();
      lock.lock();
    }
  }

  std::shared_ptr<Channels> channels_;
  std::shared_ptr<app::shell::Bridge> bridge_ = std::make_shared<app::shell::Bridge>(*this);
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool held_ = false;
  bool stopping_ = false;
  std::vector<std::function<void()>> untaken_;
  std::thread loop_;
};

class TestShell::Responder final : public app::CallResponder {
 public:
  Responder(std::shared_ptr<Pending::State> state, std::shared_ptr<Channels> channels, std::shared_ptr<Page> page)
      : state_(std::move(state)), channels_(std::move(channels)), page_(std::move(page)) {}

  void answer(app::Reply reply) override {
    std::lock_guard lock(state_->mu);
    ++state_->answers;
    // The first reply wins. Later ones only raise the count, which lets a test notice a call
    // answered twice.
    if (!state_->reply) {
      state_->reply = std::move(reply);
      state_->thread = std::this_thread::get_id();
    }
    state_->cv.notify_all();
  }

  // The one place where the two roads part: with a page the channel comes from its bridge,
  // otherwise a Sink writes to the shared records.
  std::shared_ptr<app::ChannelSink> channel(std::uint32_t id) override {
    if (page_) return page_->channel(id);
    return std::make_shared<Sink>(channels_, id);
  }

 private:
  std::shared_ptr<Pending::State> state_;
  std::shared_ptr<Channels> channels_;
  std::shared_ptr<Page> page_;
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
      page_(options.through_bridge ? std::make_shared<Page>(channels_) : nullptr),
      events_(std::make_shared<Events>()) {
  // Extra rows go after the program's own, and the table is complete before the dispatcher is
  // built from it.
  auto program = app::command_table();
  table_.assign(program.begin(), program.end());
  for (auto& extra : options.extra_commands) table_.push_back(std::move(extra));
  runtime_ = std::make_unique<core::runtime::Runtime>(
      core::runtime::Options{.workers = options.workers, .blocking_threads = 8});
  dispatcher_ = std::make_unique<app::Dispatcher>(*runtime_, table_);
  dispatcher_->set_app_handle(events_);
  // Without this no database is opened and nothing is managed, for tests of commands that run
  // before there is a state.
  if (options.manage_state) {
    platform::MemoryCredentialStore store;
    auto pool = db::open_pool(data_dir_ / "orvik.db", store);
    dispatcher_->manage(app::AppState::create(std::move(pool), data_dir_, options.state));
  }
}

// The page's hold ends first, so senders stuck behind it can go on. The dispatcher was built on
// the runtime and goes before it.
TestShell::~TestShell() {
  if (page_) page_->hold(false);
  dispatcher_.reset();
  runtime_.reset();
}

// The responder is attached before invoke, because the answer may come before invoke returns.
TestShell::Pending TestShell::start_call(app::Call call) {
  Pending pending;
  pending.state_ = std::make_shared<Pending::State>();
  call.responder = std::make_shared<Responder>(pending.state_, channels_, page_);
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

// The first channel gives "__CHANNEL__:1", the form channel_id reads back.
std::string TestShell::open_channel() { return "__CHANNEL__:" + std::to_string(channels_->open()); }

std::vector<std::string> TestShell::channel_records(const std::string& channel) const {
  return channels_->records(channel_id(channel));
}

bool TestShell::wait_for_records(const std::string& channel, std::size_t count,
                                 std::chrono::milliseconds limit) const {
  return channels_->wait_for(channel_id(channel), count, limit);
}

void TestShell::close_channel(const std::string& channel) { channels_->close(channel_id(channel)); }

void TestShell::hold_channels(bool held) {
  if (page_) {
    page_->hold(held);
  } else {
    channels_->hold(held);
  }
}

std::vector<std::pair<std::string, std::string>> TestShell::events() const { return events_->all(); }

bool TestShell::wait_for_events(std::size_t count, std::chrono::milliseconds limit) const {
  return events_->wait_for(count, limit);
}

}  // namespace orv::test
