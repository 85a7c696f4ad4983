/*
 * Moves answers, channel records and events from any thread into one queue that flush empties on
 * the main thread. Posting appends under the lock and wakes the link only when no flush is already
 * due; flush swaps the queue out, joins neighbouring deliveries into JSON batches and hands them
 * over with a callback. That callback returns the room the records took up and lets held-back
 * records go. The sinks, responders and handles given out keep only a weak reference to the
 * Bridge, so it must be owned by a shared_ptr, and they turn inert once it is gone.
 */
#include "app/shell/bridge.hpp"

#include "base/base64.hpp"
#include "base/error.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::app::shell {

namespace {

[[noreturn]] void bad_message(std::string_view reason) {
  throw Error(fmt::format("invalid bridge message: {}", reason));
}

std::string string_field(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string()) bad_message(fmt::format("`{}` must be a string", key));
  return it->get<std::string>();
}

// Bytes that are not valid UTF-8 are replaced, because the default handling would make dump throw
// on them.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Parsing runs with exceptions off and reports bad text as a discarded value, so syntax errors and
// non-objects take the same path. If both "raw" and "args" are present, "raw" wins; with neither,
// the payload is an empty object.
PageMessage parse_page_message(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) bad_message("not a JSON object");
  auto kind = string_field(message, "kind");
  auto page = string_field(message, "page");
  if (kind == "hello") return HelloMessage{std::move(page)};
  if (kind != "invoke") bad_message("unknown kind");
  InvokeMessage invoke{std::move(page), string_field(message, "cmd"), nlohmann::json::object()};
  if (auto raw = message.find("raw"); raw != message.end()) {
    if (!raw->is_string()) bad_message("`raw` must be a string");
    try {
      invoke.payload = RawBody{base64::decode_url(raw->get_ref<const std::string&>())};
    } catch (const Error& e) {
      bad_message(e.what());
    }
  } else if (auto args = message.find("args"); args != message.end()) {
    invoke.payload = std::move(*args);
  }
  return invoke;
}

// A successful body is inserted as it is and so must already be JSON; an error text is plain and
// gets quoted here.
std::string reply_text(const Reply& reply) {
  if (reply.ok) return "[true," + reply.body + "]";
  return "[false," + json_string(reply.body) + "]";
}

std::string js_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 and U+2029 end a line in older script parsers.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// One channel's numbering and its records on their way to the page (posted, not yet
// taken). Guarded by the bridge's lock.
struct Bridge::Flow {
  Flow(std::string page, std::uint32_t id) : page(std::move(page)), id(id) {}
  const std::string page;
  const std::uint32_t id;
  // Counts up by one per record and never goes back, so the end marker's index equals the number
  // of records: after records 0, 1 and 2 it is 3.
  std::uint32_t next_index = 0;
  std::size_t records = 0;
  std::size_t bytes = 0;
  std::shared_ptr<core::runtime::Event> room;  // while tasks wait for room
};

// What one batch carried of one channel.
struct Bridge::Tally {
  std::shared_ptr<Flow> flow;
  std::size_t records = 0;
  std::size_t bytes = 0;
};

// The sending end of one page channel; the last one to go sends the end marker.
class Bridge::PageChannel final : public ChannelSink {
 public:
  PageChannel(std::weak_ptr<Bridge> bridge, std::shared_ptr<Flow> flow)
      : bridge_(std::move(bridge)), flow(std::move(flow)) {}
  // This takes the bridge's lock through close_channel, so the last reference to a channel must
  // not be dropped while that lock is held.
  ~PageChannel() override {
    if (auto bridge = bridge_.lock()) bridge->close_channel(*this);
  }
  bool send(std::string json) override {
    auto bridge = bridge_.lock();
    return bridge && bridge->post_record(flow, json, true) == Offer::taken;
  }
  Offer offer(std::string& json) override {
    auto bridge = bridge_.lock();
    return bridge ? bridge->post_record(flow, json, false) : Offer::gone;
  }
  // Yields true if the page still listens, which is no promise of room: another sender may have
  // filled it again, so the caller has to offer once more.
  core::runtime::Task<bool> ready() override {
    std::shared_ptr<core::runtime::Event> room;
    if (auto bridge = bridge_.lock()) room = bridge->room_for(*flow);
    // The bridge is not held while waiting: it may go meanwhile.
    if (room) co_await room->wait();
    auto bridge = bridge_.lock();
    co_return bridge && bridge->listens(*flow);
  }

  std::weak_ptr<Bridge> bridge_;
  const std::shared_ptr<Flow> flow;
};

class Bridge::Responder final : public CallResponder {
 public:
  Responder(std::weak_ptr<Bridge> bridge, std::string page, std::unique_ptr<ReplySlot> slot)
      : bridge_(std::move(bridge)), page_(std::move(page)), slot_(std::move(slot)) {}

  // The slot is moved out under the lock, so only the first answer is sent, even when two threads
  // answer at once. If the bridge is gone, the slot is destroyed unanswered.
  void answer(Reply reply) override {
    std::unique_ptr<ReplySlot> slot;
    {
      std::lock_guard lock(mu_);
      slot = std::move(slot_);
    }
    if (!slot) return;
    if (auto bridge = bridge_.lock()) bridge->post_answer(page_, std::move(slot), reply_text(reply));
  }

  std::shared_ptr<ChannelSink> channel(std::uint32_t id) override {
    auto bridge = bridge_.lock();
    return bridge ? bridge->channel(page_, id) : nullptr;
  }

 private:
  std::weak_ptr<Bridge> bridge_;
  const std::string page_;
  std::mutex mu_;
  std::unique_ptr<ReplySlot> slot_;
};

class Bridge::Events final : public AppHandle {
 public:
  explicit Events(std::weak_ptr<Bridge> bridge) : bridge_(std::move(bridge)) {}
  void emit(std::string_view event, std::string json_payload) override {
    if (auto bridge = bridge_.lock()) bridge->post_event(event, std::move(json_payload));
  }

 private:
  std::weak_ptr<Bridge> bridge_;
};

Bridge::Bridge(PageLink& link, ChannelLimits limits) : link_(link), limits_(limits) {}

void Bridge::begin_page(std::string page) { switch_page(std::move(page)); }

void Bridge::end_page() { switch_page({}); }

// An empty token means that no page is shown. Waiters are notified after the lock is released,
// since they go on to take it themselves.
void Bridge::switch_page(std::string page) {
  std::vector<std::shared_ptr<core::runtime::Event>> wake;
  bool wake_link = false;
  {
    std::lock_guard lock(mu_);
    page_ = std::move(page);
    listeners_.clear();
    release_waiting(wake);
    // The earlier page's batches no longer hold anything back; what waited for them
    // goes (or, for a page that is gone, is dropped) at the next flush.
    ++generation_;
    on_way_ = 0;
    // A held-back flush was waiting for a callback that will now be ignored as belonging to an old
    // generation, so the link must be woken here or the queue would stay put.
    wake_link = held_back_ && !detached_;
    held_back_ = false;
  }
  room_.notify_all();
  for (auto& room : wake) room->set();
  if (wake_link) link_.wake();
}

// page_ must already hold the new token, as the comparison picks out the flows of other pages.
// Moving the event out leaves the flow without one, so a later wait creates a fresh one.
void Bridge::release_waiting(std::vector<std::shared_ptr<core::runtime::Event>>& wake) {
  for (auto& [key, entry] : channels_) {
    if (entry.flow->room && entry.flow->page != page_) wake.push_back(std::move(entry.flow->room));
  }
}

bool Bridge::is_current(std::string_view page) const {
  std::lock_guard lock(mu_);
  // The test for an empty page_ keeps an empty token from matching while no page is shown.
  return !page_.empty() && page_ == page;
}

std::shared_ptr<CallResponder> Bridge::responder(std::string page, std::unique_ptr<ReplySlot> slot) {
  return std::make_shared<Responder>(weak_from_this(), std::move(page), std::move(slot));
}

std::uint32_t Bridge::listen(std::string event, std::uint32_t handler) {
  std::lock_guard lock(mu_);
  // Ids run on across page switches, so an id kept from an earlier page does not name a listener
  // of the new one.
  std::uint32_t id = next_event_id_++;
  listeners_.push_back({std::move(event), id, handler});
  return id;
}

void Bridge::unlisten(std::string_view event, std::uint32_t event_id) {
  std::lock_guard lock(mu_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == event_id && l.event == event; });
}

std::shared_ptr<AppHandle> Bridge::app_handle() { return std::make_shared<Events>(weak_from_this()); }

// While a sink for this page and number is alive, callers share it and thus its numbering.
// Otherwise a new flow starts at index 0.
std::shared_ptr<ChannelSink> Bridge::channel(const std::string& page, std::uint32_t id) {
  std::lock_guard lock(mu_);
  auto& entry = channels_[{page, id}];
  if (auto existing = entry.sender.lock()) return existing;
  entry.flow = std::make_shared<Flow>(page, id);
  auto channel = std::make_shared<PageChannel>(weak_from_this(), entry.flow);
  entry.sender = channel;
  return channel;
}

void Bridge::post(Outgoing item) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    if (detached_) return;
    wake = push_urgent(std::move(item));
  }
  if (wake) link_.wake();
}

// Wakes the link when no flush is due, or when the due one was held back. Clearing held_back_
// means that a second urgent item, or the callback of the batch on its way, does not wake it
// again.
bool Bridge::push_urgent(Outgoing item) {
  outbox_.push_back(std::move(item));
  ++urgent_;
  // Records held back for a batch on its way go along at once.
  const bool wake = !scheduled_ || held_back_;
  scheduled_ = true;
  held_back_ = false;
  return wake;
}

// On full or gone, json is left as it was, so the caller can offer the same text again. The
// message goes in unquoted and must be valid JSON.
ChannelSink::Offer Bridge::post_record(const std::shared_ptr<Flow>& shared, std::string& json, bool wait) {
  Flow& flow = *shared;
  bool wake = false;
  {
    std::unique_lock lock(mu_);
    while (true) {
      // Checked again after each wait, because the page may have changed or the link been detached
      // while the thread slept.
      if (detached_ || flow.page != page_) return ChannelSink::Offer::gone;
      // Usage is compared before the new record is added: with a limit of 1024 records, one more
      // goes at 1023 and none at 1024. One large record may overshoot the byte limit.
      if (flow.records < limits_.records && flow.bytes < limits_.bytes) break;
      if (!wait) return ChannelSink::Offer::full;
      room_.wait(lock);
    }
    auto item = fmt::format(R"({{"channel":{},"index":{},"message":{}}})", flow.id, flow.next_index++, json);
    ++flow.records;
    // Counts the finished text, not just json; flush tallies the same size, so what is subtracted
    // later matches exactly.
    flow.bytes += item.size();
    outbox_.push_back(Delivery{flow.page, {}, std::move(item), shared});
    wake = !scheduled_;
    scheduled_ = true;
  }
  if (wake) link_.wake();
  return ChannelSink::Offer::taken;
}

// Tasks waiting on the same flow share one event. Looking at the limits and creating the event
// under one lock means room freed in between cannot be missed.
std::shared_ptr<core::runtime::Event> Bridge::room_for(Flow& flow) {
  std::lock_guard lock(mu_);
  if (detached_ || flow.page != page_) return nullptr;
  if (flow.records < limits_.records && flow.bytes < limits_.bytes) return nullptr;
  if (!flow.room) flow.room = std::make_shared<core::runtime::Event>();
  return flow.room;
}

bool Bridge::listens(const Flow& flow) const {
  std::lock_guard lock(mu_);
  return !detached_ && flow.page == page_;
}

void Bridge::taken(const std::vector<Tally>& tallies) {
  std::vector<std::shared_ptr<core::runtime::Event>> wake;
  {
    std::lock_guard lock(mu_);
    for (const auto& t : tallies) {
      t.flow->records -= t.records;
      t.flow->bytes -= t.bytes;
      // The event is given up only when both limits have room; otherwise it stays for a later
      // batch to set.
      if (t.flow->room && t.flow->records < limits_.records && t.flow->bytes < limits_.bytes)
        wake.push_back(std::move(t.flow->room));
    }
  }
  // One condition variable serves the blocked senders of every channel, so all are woken and each
  // checks its own flow; waking a single one might pick a sender that is still full.
  room_.notify_all();
  for (auto& room : wake) room->set();
}

void Bridge::batch_taken(std::uint64_t generation) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    // A callback from before a page switch carries an old generation and must not lower the new
    // page's count.
    if (generation != generation_ || on_way_ == 0) return;
    // With two batches on their way, the first callback lowers the count to 1 and changes nothing;
    // the second reaches 0 and releases the held-back records.
    if (--on_way_ == 0 && held_back_) {
      held_back_ = false;
      wake = !detached_;
    }
  }
  if (wake) link_.wake();
}

void Bridge::close_channel(PageChannel& channel) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    const Flow& flow = *channel.flow;
    auto it = channels_.find({flow.page, flow.id});
    // A new sink may have been opened under the same page and number before this runs. Its sender
    // is then alive, and the entry belongs to it and stays.
    if (it != channels_.end() && it->second.sender.expired()) channels_.erase(it);
    if (detached_ || flow.page != page_) return;
    auto item = fmt::format(R"({{"channel":{},"index":{},"end":true}})", flow.id, flow.next_index);
    wake = push_urgent(Delivery{flow.page, {}, std::move(item), nullptr});
  }
  if (wake) link_.wake();
}

void Bridge::post_answer(std::string page, std::unique_ptr<ReplySlot> slot, std::string text) {
  post(Answer{std::move(slot), std::move(page), std::move(text)});
}

void Bridge::post_event(std::string_view event, std::string payload) {
  // A payload that is not JSON would spoil the whole batch it travels in.
  if (!nlohmann::json::accept(payload)) payload = "null";
  post(Delivery{{}, std::string(event), std::move(payload)});
}

// The lock is held only to take a snapshot. Delivery happens without it because the link may run
// the callback at once, and the callback locks the same mutex.
void Bridge::flush() {
  std::deque<Outgoing> items;
  std::string page;
  std::vector<Listener> listeners;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    if (detached_) {
      scheduled_ = false;
      return;
    }
    // Records alone wait for the batch on its way, which wakes the link once taken; the
    // flush stays scheduled meanwhile, so queuing more records wakes nobody.
    if (on_way_ > 0 && urgent_ == 0 && !outbox_.empty()) {
      held_back_ = true;
      return;
    }
    scheduled_ = false;
    held_back_ = false;
    urgent_ = 0;
    items.swap(outbox_);
    page = page_;
    listeners = listeners_;
    generation = generation_;
  }
  // Nothing reaches a view that shows anything but the application's own pages.
  const bool deliverable = !page.empty() && link_.shows_own_page();
  std::string batch;
  std::vector<Tally> carried;  // the records of the batch being made
  std::vector<Tally> dropped;  // records that reach no page: taken at once
  auto send_batch = [&] {
    if (batch.empty()) return;
    batch.insert(0, "[");
    batch += ']';
    {
      std::lock_guard lock(mu_);
      // Counted before the hand-over, since the callback may run before deliver returns; it would
      // then find a count of 0 and return, and the later increment would never be undone.
      if (generation == generation_) ++on_way_;
    }
    link_.deliver(page, batch, [bridge = weak_from_this(), tallies = std::move(carried), generation] {
      if (auto b = bridge.lock()) {
        b->taken(tallies);
        b->batch_taken(generation);
      }
    });
    batch.clear();
    carried.clear();
  };
  auto add = [&](const std::string& item) {
    if (!batch.empty()) batch += ',';
    batch += item;
  };
  // Adds a record to its channel's tally, so many records of one channel are given back in one
  // step.
  auto count_in = [](std::vector<Tally>& tallies, const std::shared_ptr<Flow>& flow, std::size_t bytes) {
    auto it = std::find_if(tallies.begin(), tallies.end(), [&](const Tally& t) { return t.flow == flow; });
    if (it == tallies.end()) it = tallies.insert(tallies.end(), Tally{flow});
    ++it->records;
    it->bytes += bytes;
  };
  for (auto& item : items) {
    if (auto* answer = std::get_if<Answer>(&item)) {
      if (!deliverable || answer->page != page) continue;  // the slot goes unanswered
      // Sends what has been gathered so far, so the answer keeps its place. Two records, an answer
      // and a heard event give a batch of two, the answer, then a second batch.
      send_batch();
      answer->slot->send(std::move(answer->text));
      continue;
    }
    auto& delivery = std::get<Delivery>(item);
    if (!delivery.page.empty()) {
      const bool reaches = deliverable && delivery.page == page;
      if (reaches) add(delivery.item);
      // Records that reach no page are tallied too, or their room would never be given back. End
      // markers have no flow and were never counted.
      if (delivery.flow) count_in(reaches ? carried : dropped, delivery.flow, delivery.item.size());
      continue;
    }
    if (!deliverable) continue;
    // Each matching listener gets its own delivery with its handler and id; an event that nobody
    // listens for adds nothing.
    for (const auto& l : listeners) {
      if (l.event != delivery.event) continue;
      add(fmt::format(R"({{"handler":{},"event":{{"event":{},"id":{},"payload":{}}}}})", l.handler,
                      json_string(l.event), l.id, delivery.item));
    }
  }
  send_batch();
  // These were part of no batch, so only their room is returned and the count of batches on their
  // way is left alone.
  if (!dropped.empty()) taken(dropped);
}

// The flag is never cleared. The queue is swapped into a local that outlives the lock, so
// unanswered reply slots are destroyed without the mutex held.
void Bridge::detach() {
  std::deque<Outgoing> dropped;
  std::vector<std::shared_ptr<core::runtime::Event>> wake;
  {
    std::lock_guard lock(mu_);
    detached_ = true;
    dropped.swap(outbox_);
    urgent_ = 0;
    for (auto& [key, entry] : channels_)
      if (entry.flow->room) wake.push_back(std::move(entry.flow->room));
  }
  room_.notify_all();
  for (auto& room : wake) room->set();
}

// Includes records held back for a batch on its way, but not those already handed to the link.
std::size_t Bridge::queued() const {
  std::lock_guard lock(mu_);
  return outbox_.size();
}

}  // namespace orv::app::shell
