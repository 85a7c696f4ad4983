#pragma once
// The shell's side of the page bridge (docs/bridge.md), apart from the web view: the
// page messages, the answer texts, and the Bridge, which numbers channel records, sends
// the end marker when a channel's last sender goes, keeps the page's event listeners,
// and hands answers, records and events to the page on the main thread in the order
// they were made.
//
// Each page load introduces itself with a token of its own; channels and listeners
// belong to that token, so a sender that outlives its page (a running game's log after
// a reload) never reaches a new page's channel that happens to reuse its number.

#include "app/front_end.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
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
  // Main thread: hands the page `page` a batch (a JSON array of deliveries).
  virtual void deliver(const std::string& page, const std::string& batch) = 0;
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

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  explicit Bridge(PageLink& link);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Main thread. A new page load: the earlier page's channels go quiet and its
  // listeners are gone.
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
  // The link is going away: from now on nothing is delivered and nobody is woken.
  void detach();

 private:
  class PageChannel;
  class Responder;
  class Events;

  struct Answer {
    std::unique_ptr<ReplySlot> slot;
    std::string page;
    std::string text;
  };
  struct Delivery {
    std::string page;  // empty: an event for every listener of the current page
    std::string event;
    std::string item;  // a channel delivery's JSON, or the event's payload
  };
  using Outgoing = std::variant<Answer, Delivery>;

  void post(Outgoing item);
  bool post_record(PageChannel& channel, std::string json);
  void close_channel(PageChannel& channel);
  void post_answer(std::string page, std::unique_ptr<ReplySlot> slot, std::string text);
  void post_event(std::string_view event, std::string payload);

  struct Listener {
    std::string event;
    std::uint32_t id;
    std::uint32_t handler;
  };

  PageLink& link_;
  mutable std::mutex mu_;
  std::string page_;
  std::deque<Outgoing> outbox_;
  bool scheduled_ = false;
  bool detached_ = false;
  std::map<std::pair<std::string, std::uint32_t>, std::weak_ptr<PageChannel>> channels_;
  std::vector<Listener> listeners_;
  std::uint32_t next_event_id_ = 1;
};

}  // namespace orv::app::shell
