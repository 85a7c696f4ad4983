#pragma once
// What a front end (the window shell, or a test host) gives the command layer: one call
// at a time, a way to answer it, the call's channels, and named events.

#include "core/runtime/task.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace orv::app {

// The answer to one call: the result's JSON text, or an error text shown unchanged.
struct Reply {
  bool ok = false;
  std::string body;

  static Reply value(std::string json) { return {true, std::move(json)}; }
  static Reply error(std::string text) { return {false, std::move(text)}; }
  bool operator==(const Reply&) const = default;
};

// The sending end of one front-end channel. Safe to use from any thread. A front-end
// may hold a channel's records back (a page that has not taken the last ones yet):
// senders then wait, and nothing is dropped or reordered.
class ChannelSink {
 public:
  enum class Offer { taken, full, gone };

  virtual ~ChannelSink() = default;
  // Hands one record's JSON text to the front-end; false when it no longer listens.
  // While the front-end holds the channel back this blocks the calling thread: tasks
  // use offer() and ready() instead.
  virtual bool send(std::string json) = 0;
  // Takes the record only if the front-end has room for it now; `json` is left alone
  // unless the answer is `taken`. `gone`: the front-end no longer listens.
  virtual Offer offer(std::string& json) { return send(std::move(json)) ? Offer::taken : Offer::gone; }
  // Waits, without holding a thread, until the front-end may have room again (true) or
  // no longer listens (false). The defaults suit a sink that never holds records back.
  virtual core::runtime::Task<bool> ready() { co_return true; }
};

// The front end's side of one call.
class CallResponder {
 public:
  virtual ~CallResponder() = default;
  // Called exactly once per dispatched call, from any thread.
  virtual void answer(Reply reply) = 0;
  // The channel the front-end numbered `id` for this call.
  virtual std::shared_ptr<ChannelSink> channel(std::uint32_t id) = 0;
};

// Named events to the front-end ("instance-stopped"). Safe to use from any thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual void emit(std::string_view event, std::string json_payload) = 0;
};

// A call that carries a raw byte body instead of a JSON argument object.
struct RawBody {
  std::string bytes;
};

struct Call {
  std::string command;
  std::variant<nlohmann::json, RawBody> payload = nlohmann::json::object();
  std::shared_ptr<CallResponder> responder;
};

}  // namespace orv::app
