#pragma once
// The shell's side of the page bridge (docs/bridge.md), apart from the web view: the
// page messages, the answer texts, and the Bridge, which numbers channel records, sends
// the end marker when a channel's last sender goes, keeps the page's event listeners,
// and hands answers, records and events to the page on the main thread in the order
// they were made.
//
// A channel's records on their way to the page (posted, and not yet taken by it) are
// bounded: beyond ChannelLimits a sender waits until the page takes some, or goes.
// Answers, events and end markers never wait. While a batch is on its way, records alone
// stay queued and go together in one batch once it is taken: a flood of output reaches a
// busy page in a few large batches rather than thousands of small ones.
//
// Each page load introduces itself with a token of its own; channels and listeners
// belong to that token, so a sender that outlives its page (a running game's log after
// a reload) never reaches a new page's channel that happens to reuse its number.

#include "app/front_end.hpp"
#include "core/runtime/event.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv::app::shell {

// The answer slot of one page message. Sent on the main thread only; may be destroyed
// on any thread (the platform's slot then releases itself on the main thread).
class ReplySlot {
 public:
  virtual ~ReplySlot() = default;
  virtual void send(std::string text) = 0;
};

// The platform's side: the web view.
class PageLink {
 public:
  virtual ~PageLink() = default;
  // Main thread: whether the view shows a page of the application's own scheme.
  virtual bool shows_own_page() const = 0;
  // Main thread: hands the page `page` a batch (a JSON array of deliveries). `taken`
  // runs once, on any thread, when the page has taken the batch, or as soon as it is
  // clear the batch will never reach that page; until then its records count against
  // their channels' limits.
  virtual void deliver(const std::string& page, const std::string& batch, std::function<void()> taken) = 0;
  // Any thread: run Bridge::flush on the main thread soon.
  virtual void wake() = 0;
};

struct HelloMessage {
  std::string page;
};
struct InvokeMessage {
  std::string page;
  std::string command;
  std::variant<nlohmann::json, RawBody> payload;
};
using PageMessage = std::variant<HelloMessage, InvokeMessage>;

// Throws orv::Error "invalid bridge message: <reason>".
PageMessage parse_page_message(std::string_view text);

// "[true,<result JSON>]" or "[false,<error text as a JSON string>]".
std::string reply_text(const Reply& reply);

// `text` as a double-quoted JavaScript string literal.
std::string js_string_literal(std::string_view text);

// Event names: letters, digits, '-', '/', ':' and '_', not empty.
bool valid_event_name(std::string_view name);

// How much of one channel may be on its way to the page. The first record always goes,
// so the bytes may be passed by one record.
struct ChannelLimits {
  std::size_t records = 1024;
  std::size_t bytes = 1024 * 1024;
};

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  explicit Bridge(PageLink& link, ChannelLimits limits = {});
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Main thread. A new page load: the earlier page's channels go quiet (their waiting
  // senders are let go at once) and its listeners are gone.
  void begin_page(std::string page);
  // Main thread. The view left the application's pages.
  void end_page();
  bool is_current(std::string_view page) const;

  // Main thread. The responder of one call of `page`.
  std::shared_ptr<CallResponder> responder(std::string page, std::unique_ptr<ReplySlot> slot);

  // Main thread. A listener of the current page; returns its event id.
  std::uint32_t listen(std::string event, std::uint32_t handler);
  void unlisten(std::string_view event, std::uint32_t event_id);

  // Any thread.
  std::shared_ptr<AppHandle> app_handle();
  std::shared_ptr<ChannelSink> channel(const std::string& page, std::uint32_t id);

  // Main thread: delivers everything queued, in order.
  void flush();
  // The link is going away: from now on nothing is delivered and nobody is woken;
  // waiting senders are let go.
  void detach();

  // Answers, records and events posted and not yet handed to the link.
  std::size_t queued() const;

 private:
  class PageChannel;
  class Responder;
  class Events;
  struct Flow;
  struct Tally;

  struct Answer {
    std::unique_ptr<ReplySlot> slot;
    std::string page;
    std::string text;
  };
  struct Delivery {
    std::string page;  // empty: an event for every listener of the current page
    std::string event;
    std::string item;            // a channel delivery's JSON, or the event's payload
    std::shared_ptr<Flow> flow;  // a record's channel; none for end markers and events
  };
  using Outgoing = std::variant<Answer, Delivery>;

  void post(Outgoing item);
  // Posts one record of `flow` if it has room; with `wait`, blocks until it has.
  ChannelSink::Offer post_record(const std::shared_ptr<Flow>& flow, std::string& json, bool wait);
  // Null when `flow` has room or its page is gone; else what is set once that changes.
  std::shared_ptr<core::runtime::Event> room_for(Flow& flow);
  bool listens(const Flow& flow) const;
  void close_channel(PageChannel& channel);
  void taken(const std::vector<Tally>& tallies);
  // A batch handed to the link for the page of `generation` has been taken.
  void batch_taken(std::uint64_t generation);
  // A new page, or none (empty).
  void switch_page(std::string page);
  // With mu_ held: queues an answer, event or end marker; whether to wake the link.
  bool push_urgent(Outgoing item);
  // With mu_ held: the page changed; every waiting sender looks again.
  void release_waiting(std::vector<std::shared_ptr<core::runtime::Event>>& wake);
  void post_answer(std::string page, std::unique_ptr<ReplySlot> slot, std::string text);
  void post_event(std::string_view event, std::string payload);

  struct Listener {
    std::string event;
    std::uint32_t id;
    std::uint32_t handler;
  };

  struct ChannelEntry {
    std::weak_ptr<PageChannel> sender;
    std::shared_ptr<Flow> flow;
  };

  PageLink& link_;
  const ChannelLimits limits_;
  mutable std::mutex mu_;
  std::condition_variable room_;  // for threads blocked in a channel's send
  std::string page_;
  std::deque<Outgoing> outbox_;
  std::size_t urgent_ = 0;  // answers, events and end markers in the outbox
  bool scheduled_ = false;
  // Batches of the current page handed to the link and not yet taken; while there are
  // any, a flush with records alone in the outbox leaves them there (held_back_).
  std::uint64_t generation_ = 0;
  std::size_t on_way_ = 0;
  bool held_back_ = false;
  bool detached_ = false;
  std::map<std::pair<std::string, std::uint32_t>, ChannelEntry> channels_;
  std::vector<Listener> listeners_;
  std::uint32_t next_event_id_ = 1;
};

}  // namespace orv::app::shell
