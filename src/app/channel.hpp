#pragma once
// A command's channel argument: a typed handle on the front-end channel the call named.
// Long jobs do not send on the channel themselves; they push records into a bounded
// queue and a forwarder task sends them, in order, until the queue is closed:
//
//   auto progress = start_forwarder(co_await asio::this_coro::executor, channel);
//   co_await progress->send(record);
//   progress->close();
//
// A job that reports downloads gets its ProgressSender from run_with_progress, which
// lets go of it when the job ends.
//
// A front-end may hold a channel's records back; senders then wait. A task waits with
// `co_await channel.send(record)`, which holds no thread; a blocking-pool job calls
// send_blocking, which blocks its own thread.

#include "app/front_end.hpp"
#include "base/error.hpp"
#include "core/download/progress.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/task.hpp"
#include "records/binding/describe.hpp"
#include "records/download.hpp"
#include "records/json/codec.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace orv::app {

template <typename T>
class Channel {
 public:
  Channel() = default;
  Channel(std::uint32_t id, std::shared_ptr<ChannelSink> sink) : id_(id), sink_(std::move(sink)) {}

  std::uint32_t id() const { return id_; }

  // Sends `record`, waiting without holding a thread while the front-end holds the
  // channel back. False when the front-end no longer listens or the record has no JSON
  // form; callers that only report progress ignore it.
  core::runtime::Task<bool> send(const T& record) const {
    std::string text;
    if (!sink_ || !json_of(record, text)) co_return false;
    while (true) {
      switch (sink_->offer(text)) {
        case ChannelSink::Offer::taken:
          co_return true;
        case ChannelSink::Offer::gone:
          co_return false;
        case ChannelSink::Offer::full:
          break;
      }
      if (!co_await sink_->ready()) co_return false;
    }
  }

  // The same from a thread that may block (a blocking-pool job): blocks that thread
  // while the front-end holds the channel back.
  bool send_blocking(const T& record) const {
    std::string text;
    return sink_ && json_of(record, text) && sink_->send(std::move(text));
  }

 private:
  static bool json_of(const T& record, std::string& text) {
    try {
      text = records::json::to_json(record);
      return true;
    } catch (const orv::Error&) {
      return false;
    }
  }

  std::uint32_t id_ = 0;
  std::shared_ptr<ChannelSink> sink_;
};

inline constexpr std::size_t default_channel_queue = 64;

// A bounded queue whose records a task of its own sends to `channel`, ignoring failed
// sends, until the queue is closed and empty. Nobody waits for that task. While the
// front-end holds the channel back the task waits without holding a thread, the queue
// fills and its senders wait too.
template <typename T, typename Ex>
std::shared_ptr<core::runtime::Queue<T>> start_forwarder(const Ex& ex, Channel<T> channel,
                                                         std::size_t capacity = default_channel_queue) {
  auto queue = std::make_shared<core::runtime::Queue<T>>(capacity);
  core::runtime::spawn_forwarder<T>(ex, queue, [channel = std::move(channel)](T record) -> core::runtime::Task<void> {
    co_await channel.send(record);
  });
  return queue;
}

// The shell's channel type in the binding type map: one entry, whatever the channels carry;
// a channel argument is a reference to it whose argument "TSend" is the carried record.
struct ChannelTypeInfo {
  static constexpr std::string_view name = "VAMON_CHANNEL";
  static constexpr std::string_view doc =
      " A channel the frontend passes to a command; the backend sends `TSend` records on it.";
  static constexpr std::string_view parameter = "TSend";
  static constexpr auto place = records::json::here();
};

records::binding::NamedReference register_channel_type(records::binding::TypeMap& map);

// Runs `job(sender)`, whose records go to `channel` through a forwarder's queue of
// `capacity`, and gives the job's value. The sender is the queue's only link, so the
// queue closes when the job lets go of it and the forwarder ends once it has sent the
// last record (possibly after the command has answered). `job` is named by the caller.
template <typename Job,
          typename Value = core::runtime::task_value_t<std::invoke_result_t<Job&, core::download::ProgressSender>>>
core::runtime::Task<Value> run_with_progress(Channel<records::DownloadProgress> channel, std::size_t capacity,
                                             Job& job) {
  auto queue = start_forwarder(co_await asio::this_coro::executor, std::move(channel), capacity);
  core::download::ProgressSender sender(std::move(queue));
  co_return co_await job(std::move(sender));
}

}  // namespace orv::app

namespace orv::records::binding {

template <class T>
struct TypeDescriber<app::Channel<T>> {
  static TypeDescription describe(TypeMap& map) {
    TypeDescription carried = binding::describe<T>(map);
    NamedReference ref = app::register_channel_type(map);
    ref.generics.push_back(GenericArgument{app::ChannelTypeInfo::parameter, std::move(carried)});
    return reference(std::move(ref));
  }
};

}  // namespace orv::records::binding
