/*
 * Checks the bridge between the application and the web page: reading page messages, and carrying
 * channel records, answers and events back. Senders on any thread put items in a queue and wake
 * the link; flush, the main loop's part, hands them to the page in batches. A fake link either
 * takes each batch at once or holds it, which shows how a slow page makes senders wait. Each test
 * has to call begin_page before it opens channels, since channels, listeners and responders belong
 * to one page and go silent when that page ends.
 */
#include "app/shell/bridge.hpp"
#include "app/shell/bridge_fakes.hpp"

#include "app/channel.hpp"
#include "base/error.hpp"
#include "core/runtime/runtime.hpp"
#include "records/results.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace orv::app::shell {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::FakeLink;
using testing::make_slot;
using Offer = ChannelSink::Offer;

TEST(BridgeMessages, PageMessagesAreReadOrRefused) {
  auto hello = parse_page_message(R"({"kind":"hello","page":"p1"})");
  EXPECT_EQ(std::get<HelloMessage>(hello).page, "p1");

  auto invoke = std::get<InvokeMessage>(
      parse_page_message(R"({"page":"p1","kind":"invoke","cmd":"get_instance","args":{"id":"x"}})"));
  EXPECT_EQ(invoke.page, "p1");
  EXPECT_EQ(invoke.command, "get_instance");
  EXPECT_EQ(std::get<json>(invoke.payload), json({{"id", "x"}}));

  // A command sent without arguments gets an empty object, so a handler need not tell "none" from
  // "missing".
  auto bare = std::get<InvokeMessage>(parse_page_message(R"({"page":"p","kind":"invoke","cmd":"list"})"));
  EXPECT_EQ(std::get<json>(bare.payload), json::object());

  // The raw form is base64 in the URL alphabet without padding: "AAEC" gives 00 01 02 and "_w"
  // gives ff. The expected string needs its explicit length of 4 because its first byte is zero.
  auto raw = std::get<InvokeMessage>(parse_page_message(R"({"page":"p","kind":"invoke","cmd":"c","raw":"AAEC_w"})"));
  EXPECT_EQ(std::get<RawBody>(raw.payload).bytes, std::string("\x00\x01\x02\xff", 4));

  // Besides broken JSON, these lack a required field, name an unknown kind, give a command that is
  // not a string, or write the raw body in the ordinary base64 alphabet with padding.
  for (const char* bad : {"", "[]", "{}", "not json", R"({"kind":"hello"})", R"({"kind":"shout","page":"p"})",
                          R"({"kind":"invoke","page":"p"})", R"({"kind":"invoke","page":"p","cmd":3})",
                          R"({"kind":"invoke","page":"p","cmd":"c","raw":"a+/="})"}) {
    EXPECT_THROW(parse_page_message(bad), orv::Error) << bad;
  }
}

TEST(BridgeMessages, AnswerTextsAndScriptLiterals) {
  // An answer is a pair of a success flag and a body. A value is already JSON and goes in as it
  // stands; an error is plain text and has to be quoted and escaped.
  EXPECT_EQ(reply_text(Reply::value(R"({"a":[1,2]})")), R"([true,{"a":[1,2]}])");
  EXPECT_EQ(reply_text(Reply::value("null")), "[true,null]");
  EXPECT_EQ(reply_text(Reply::error("Instance \"x\" nicht gefunden\n")), R"([false,"Instance \"x\" nicht gefunden\n"])");

  EXPECT_EQ(js_string_literal(R"(a"b\c)"), R"("a\"b\\c")");
  EXPECT_EQ(js_string_literal("line\nnext\x01"), R"("line\u000anext\u0001")");
  // U+2028 and U+2029 are legal in JSON but ended a line inside string literals in older
  // JavaScript, so they are escaped. Other characters beyond ASCII, such as é, pass through.
  EXPECT_EQ(js_string_literal("a\u2028b\u2029c\u00e9"), "\"a\\u2028b\\u2029c\u00e9\"");
  EXPECT_EQ(js_string_literal("</script>"), "\"</script>\"");

  for (const char* ok : {"instance-stopped", "a:b/c_d-1"}) EXPECT_TRUE(valid_event_name(ok)) << ok;
  for (const char* bad : {"", "a b", "x.y", "é", "a\"b"}) EXPECT_FALSE(valid_event_name(bad)) << bad;
}

class BridgeTest : public ::testing::Test {
 protected:
  // Declared before the bridge, which uses it: the link is built first and destroyed last.
  FakeLink link_;
  std::shared_ptr<Bridge> bridge_ = std::make_shared<Bridge>(link_);
};

TEST_F(BridgeTest, RecordsAreNumberedAndTheEndComesWhenTheLastSenderGoes) {
  bridge_->begin_page("p1");
  auto first = bridge_->channel("p1", 7);
  auto again = bridge_->channel("p1", 7);  // the same channel named twice shares one count
  EXPECT_EQ(first, again);
  EXPECT_TRUE(first->send(R"({"n":0})"));
  EXPECT_TRUE(again->send(R"({"n":1})"));
  // The other handle still holds the channel, so this queues no end marker; the marker comes only
  // after the second reset.
  first.reset();
  bridge_->flush();
  EXPECT_TRUE(again->send(R"({"n":2})"));
  again.reset();
  bridge_->flush();

  std::vector<json> expected = {
      {{"channel", 7}, {"index", 0}, {"message", {{"n", 0}}}},
      {{"channel", 7}, {"index", 1}, {"message", {{"n", 1}}}},
      {{"channel", 7}, {"index", 2}, {"message", {{"n", 2}}}},
      {{"channel", 7}, {"index", 3}, {"end", true}},
  };
  EXPECT_EQ(link_.deliveries(), expected);
  for (const auto& [page, batch] : link_.batches) EXPECT_EQ(page, "p1");
  // The first flush carries records 0 and 1, the second carries record 2 and the end marker with
  // index 3.
  EXPECT_EQ(link_.batches.size(), 2u);  // one batch per flush
}

TEST_F(BridgeTest, RecordsFromManyThreadsKeepEachChannelsOrder) {
  bridge_->begin_page("p1");
  std::vector<std::thread> senders;
  for (std::uint32_t id = 1; id <= 4; ++id) {
    // Each thread owns its channel, and the handle goes away when the lambda returns, which queues
    // the end marker right after the last record.
    senders.emplace_back([this, id] {
      auto channel = bridge_->channel("p1", id);
      for (int i = 0; i < 500; ++i) channel->send(std::to_string(i));
    });
  }
  std::atomic<bool> done{false};
  std::thread flusher([&] {
    while (!done) bridge_->flush();  // the main loop, flushing as records come
  });
  for (auto& t : senders) t.join();
  // Set only after the senders have joined. The flusher may still have looked at the queue before
  // the last items came, so one more flush follows its join.
  done = true;
  flusher.join();
  bridge_->flush();

  // Channels may be interleaved in the deliveries, so the next expected index is kept per channel.
  // Records take indices 0 to 499 and the end marker takes 500.
  std::map<int, int> next;
  std::map<int, bool> ended;
  for (const auto& d : link_.deliveries()) {
    int id = d["channel"];
    ASSERT_FALSE(ended[id]);
    EXPECT_EQ(d["index"], next[id]);
    if (d.contains("end")) {
      ended[id] = true;
      EXPECT_EQ(d["index"], 500);
    } else {
      EXPECT_EQ(d["message"], next[id]);
      ++next[id];
    }
  }
  EXPECT_EQ(ended.size(), 4u);
}

TEST_F(BridgeTest, ANewPageNeverHearsTheOldPagesSenders) {
  bridge_->begin_page("old");
  auto game_log = bridge_->channel("old", 3);
  EXPECT_TRUE(game_log->send(R"("line 1")"));
  bridge_->begin_page("new");  // a reload
  // The same number on a new page is a new channel whose count starts again at 0. The old handle
  // stays tied to the old page and can neither write to it nor end it.
  auto reused = bridge_->channel("new", 3);
  EXPECT_FALSE(game_log->send(R"("line 2")"));
  EXPECT_TRUE(reused->send(R"("fresh")"));
  game_log.reset();  // no end marker for the new page's channel 3
  bridge_->flush();
  std::vector<json> expected = {{{"channel", 3}, {"index", 0}, {"message", "fresh"}}};
  EXPECT_EQ(link_.deliveries(), expected);
  EXPECT_EQ(link_.batches.at(0).first, "new");
}

TEST_F(BridgeTest, AnswersKeepTheirPlaceAmongRecords) {
  bridge_->begin_page("p1");
  auto [slot, record] = make_slot();
  auto responder = bridge_->responder("p1", std::move(slot));
  auto channel = responder->channel(1);
  channel->send("1");
  responder->answer(Reply::value("\"done\""));
  channel->send("2");
  EXPECT_FALSE(record->answer().has_value());  // nothing before the main loop runs
  bridge_->flush();
  EXPECT_EQ(record->answer(), R"([true,"done"])");
  // The answer splits the queue: record "1" goes as one batch, then the answer, then record "2" as
  // another. The page therefore never sees an answer before the records sent ahead of it.
  ASSERT_EQ(link_.batches.size(), 2u);  // the record before the answer went first
  EXPECT_EQ(json::parse(link_.batches[0].second).size(), 1u);
  responder->answer(Reply::value("1"));  // a second answer goes nowhere
  bridge_->flush();
  EXPECT_EQ(record->sent.size(), 1u);
}

TEST_F(BridgeTest, NothingReachesAViewThatLeftTheApplicationsPages) {
  bridge_->begin_page("p1");
  auto [slot, record] = make_slot();
  auto responder = bridge_->responder("p1", std::move(slot));
  auto channel = responder->channel(1);
  channel->send("1");
  responder->answer(Reply::value("1"));
  // Changed after the items were queued: what the view shows is checked at flush time. Both items
  // are dropped, and the slot is destroyed without an answer although the responder is still held.
  link_.own_page = false;
  bridge_->flush();
  EXPECT_FALSE(record->answer().has_value());
  EXPECT_TRUE(record->destroyed);
  EXPECT_TRUE(link_.batches.empty());

  link_.own_page = true;
  auto [stale_slot, stale] = make_slot();
  auto old = bridge_->responder("p1", std::move(stale_slot));
  // Here the view does show the application again, but the answer belongs to a page that has been
  // replaced, which is enough to drop it.
  bridge_->begin_page("p2");
  old->answer(Reply::value("1"));  // the page that asked is gone
  bridge_->flush();
  EXPECT_FALSE(stale->answer().has_value());
}

TEST_F(BridgeTest, EventsReachTheCurrentPagesListeners) {
  bridge_->begin_page("p1");
  auto app = bridge_->app_handle();
  auto id = bridge_->listen("instance-stopped", 12);
  bridge_->listen("other", 13);
  app->emit("instance-stopped", R"("inst-1")");
  // A payload that does not parse still reaches the listener, as null, so that it cannot break the
  // batch around it.
  app->emit("instance-stopped", "not json");
  bridge_->flush();
  std::vector<json> expected = {
      {{"handler", 12}, {"event", {{"event", "instance-stopped"}, {"id", id}, {"payload", "inst-1"}}}},
      {{"handler", 12}, {"event", {{"event", "instance-stopped"}, {"id", id}, {"payload", nullptr}}}},
  };
  EXPECT_EQ(link_.deliveries(), expected);

  bridge_->unlisten("instance-stopped", id);
  app->emit("instance-stopped", "1");
  // Listener 14 is registered and then lost with its page, and listener 12 was removed before, so
  // neither later event adds to the two deliveries.
  bridge_->listen("instance-stopped", 14);
  bridge_->begin_page("p2");  // listeners belong to their page
  app->emit("instance-stopped", "2");
  bridge_->flush();
  EXPECT_EQ(link_.deliveries().size(), 2u);
}

TEST_F(BridgeTest, OneWakePerBatchAndNoneOnceDetached) {
  bridge_->begin_page("p1");
  auto channel = bridge_->channel("p1", 1);
  for (int i = 0; i < 10; ++i) channel->send("0");
  // Ten records wait but the link was woken once: further sends add to a batch that is already
  // announced. After a flush the next record has to wake it again.
  EXPECT_EQ(link_.wakes, 1);
  bridge_->flush();
  channel->send("0");
  EXPECT_EQ(link_.wakes, 2);
  // The record sent just before is still queued and is dropped, hence the single batch at the end.
  // From here on sends report false and events go nowhere.
  bridge_->detach();
  EXPECT_FALSE(channel->send("0"));
  bridge_->app_handle()->emit("instance-stopped", "1");
  bridge_->flush();
  EXPECT_EQ(link_.wakes, 2);
  EXPECT_EQ(link_.batches.size(), 1u);  // only the first flush's
}

TEST_F(BridgeTest, ChannelsOutliveTheBridgeQuietly) {
  bridge_->begin_page("p1");
  auto channel = bridge_->channel("p1", 1);
  auto app = bridge_->app_handle();
  // The channel and the application handle are still held. Using them afterwards must be harmless,
  // as must releasing the channel, which would otherwise queue an end marker.
  bridge_.reset();
  EXPECT_FALSE(channel->send("1"));
  app->emit("instance-stopped", "1");
  channel.reset();
}

// Polls `done` for up to ten seconds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // Looks once more after the last sleep, so a condition that came true during it still counts.
  return done();
}

// The messages of channel `id` among the deliveries, in order; the end marker as "end".
std::vector<json> channel_items(const FakeLink& link, std::uint32_t id) {
  // Event deliveries have no "channel" field and read as 0 here, a number the tests using this
  // helper do not give to a channel.
  std::vector<json> out;
  for (const auto& d : link.deliveries())
    if (d.value("channel", 0u) == id) out.push_back(d.contains("end") ? json("end") : d["message"]);
  return out;
}

// A page that takes a channel's next records only once it has taken the earlier ones.
class HeldPageTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kLimit = 4;
  void SetUp() override {
    // Batches now pile up in link_.held, and their records count against the limit until take_held
    // runs.
    link_.take = false;
    bridge_->begin_page("p1");
  }

  FakeLink link_;
  std::shared_ptr<Bridge> bridge_ = std::make_shared<Bridge>(link_, ChannelLimits{.records = kLimit});
};

TEST_F(HeldPageTest, ABlockedSenderWaitsAtTheBoundAndGoesOnInOrderAsThePageTakes) {
  constexpr int kCount = 30;
  std::atomic<int> sent{0};
  std::atomic<bool> done{false};
  std::thread game([&] {
    auto channel = bridge_->channel("p1", 7);
    for (int i = 0; i < kCount; ++i) {
      EXPECT_TRUE(channel->send(std::to_string(i)));
      ++sent;
    }
    channel.reset();  // the end marker
    done = true;
  });

  // Handed to the page but not taken: the records are still on their way, so the sender
  // stays put, though nothing is queued any more.
  ASSERT_TRUE(eventually([&] { return bridge_->queued() == kLimit; }));
  bridge_->flush();
  EXPECT_EQ(bridge_->queued(), 0u);
  // Gives the sender time to go past the limit if it wrongly could; the check that it stopped at 4
  // would mean little without the pause.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sent, static_cast<int>(kLimit));
  EXPECT_EQ(link_.held.size(), 1u);

  // The page takes what it has; each time the sender goes on by at most the bound.
  link_.take_held();
  // Counts the records handed to the page so far. Once those are taken the sender may be at most
  // one full limit ahead of them.
  std::size_t taken = kLimit;
  // Each round waits until the sender has filled the limit again or has finished. Thirty records
  // at four a round make seven full batches, and the last two go with the end marker.
  while (!(done && bridge_->queued() == 0 && link_.held.empty())) {
    ASSERT_TRUE(eventually([&] { return done || bridge_->queued() == kLimit; }));
    EXPECT_LE(bridge_->queued(), kLimit + 1);  // the end marker may come along
    EXPECT_LE(static_cast<std::size_t>(sent), taken + kLimit);
    bridge_->flush();
    // Only records contain "message", so the end marker is left out of the count.
    taken = std::count_if(link_.events.begin(), link_.events.end(),
                          [](const std::string& e) { return e.find("message") != std::string::npos; });
    link_.take_held();
  }
  game.join();

  std::vector<json> expected;
  for (int i = 0; i < kCount; ++i) expected.push_back(i);
  expected.push_back("end");
  EXPECT_EQ(channel_items(link_, 7), expected);
  auto deliveries = link_.deliveries();
  // This is the only channel, so each item's index must equal its position over all the batches.
  for (std::size_t i = 0; i < deliveries.size(); ++i) EXPECT_EQ(deliveries[i]["index"], i);
  for (const auto& [page, batch] : link_.batches) EXPECT_LE(json::parse(batch).size(), kLimit + 1);
}

TEST_F(HeldPageTest, RecordsBehindABatchOnItsWayGoTogetherOnceItIsTaken) {
  auto channel = bridge_->channel("p1", 7);
  auto records_of = [&](std::size_t batch) {
    std::vector<json> out;
    for (const auto& item : json::parse(link_.batches.at(batch).second))
      out.push_back(item.contains("end") ? json("end") : item.value("message", json()));
    return out;
  };
  ASSERT_TRUE(channel->send("0"));
  bridge_->flush();
  ASSERT_EQ(link_.batches.size(), 1u);

  // The page has not taken the first batch: what follows waits, and wakes nobody more.
  ASSERT_TRUE(channel->send("1"));
  const int wakes = link_.wakes;
  bridge_->flush();
  // With "0" on its way and "1" waiting, these bring the channel to exactly its limit of 4. One
  // more send would block the test's only thread.
  for (const char* record : {"2", "3"}) ASSERT_TRUE(channel->send(record));
  bridge_->flush();
  EXPECT_EQ(link_.batches.size(), 1u);
  EXPECT_EQ(link_.wakes, wakes);
  EXPECT_EQ(bridge_->queued(), 3u);

  // Taken: one wake, and the waiting records go as one batch.
  link_.take_held();
  EXPECT_EQ(link_.wakes, wakes + 1);
  bridge_->flush();
  ASSERT_EQ(link_.batches.size(), 2u);
  EXPECT_EQ(records_of(1), (std::vector<json>{1, 2, 3}));

  // An answer, an event or an end marker never waits: it wakes the link and takes the
  // records before it along, in order.
  link_.take_held();
  // The batch with "4" is handed over and left untaken on purpose, so that "5" has something to
  // wait behind.
  ASSERT_TRUE(channel->send("4"));
  bridge_->flush();
  ASSERT_TRUE(channel->send("5"));
  bridge_->flush();
  ASSERT_EQ(link_.batches.size(), 3u);
  auto [slot, answer] = make_slot();
  auto responder = bridge_->responder("p1", std::move(slot));
  const int before_answer = link_.wakes;
  responder->answer(Reply::value("\"started\""));
  EXPECT_EQ(link_.wakes, before_answer + 1);
  bridge_->flush();
  EXPECT_EQ(answer->answer(), R"([true,"started"])");
  ASSERT_EQ(link_.batches.size(), 4u);
  EXPECT_EQ(records_of(3), (std::vector<json>{5}));
  // "4", "5" and "6" are now on their way, three of the four allowed, so the send returns at once.
  // The flush leaves "6" waiting until the end marker takes it along.
  ASSERT_TRUE(channel->send("6"));
  bridge_->flush();
  channel.reset();
  bridge_->flush();
  ASSERT_EQ(link_.batches.size(), 5u);
  EXPECT_EQ(records_of(4), (std::vector<json>{6, "end"}));

  // A new page is held back by nothing of the old one's.
  auto other = bridge_->channel("p1", 8);
  ASSERT_TRUE(other->send("6"));
  // Drops the waiting "6" of channel 8 and forgets the batches the old page never took. The record
  // of the new page therefore goes out with the next flush.
  bridge_->begin_page("p2");
  auto fresh = bridge_->channel("p2", 1);
  ASSERT_TRUE(fresh->send("7"));
  bridge_->flush();
  ASSERT_EQ(link_.batches.size(), 6u);
  EXPECT_EQ(link_.batches.back().first, "p2");
  EXPECT_EQ(records_of(5), (std::vector<json>{7}));
  EXPECT_EQ(bridge_->queued(), 0u);
}

// Sends `count` progress records into `queue`, then closes it.
core::runtime::Task<void> produce(std::shared_ptr<core::runtime::Queue<records::ArchiveProgress>> queue,
                                  std::uint64_t count) {
  for (std::uint64_t i = 1; i <= count; ++i) {
    records::ArchiveProgress p{i, count};
    co_await queue->send(p);
  }
  // Tells the forwarder that no more records follow. It can then finish and let go of its channel,
  // which produces the end marker.
  queue->close();
}

core::runtime::Task<int> answer_now() { co_return 42; }

TEST_F(HeldPageTest, AForwarderWaitsWithoutItsThreadAndAnswersAndEventsStillGo) {
  // A single worker makes the point of the test: if the waiting forwarder kept its thread, the
  // block_on below would never return.
  core::runtime::Runtime runtime({.workers = 1, .blocking_threads = 1});
  constexpr std::uint64_t kCount = 20;
  auto [slot, answer] = make_slot();
  auto responder = bridge_->responder("p1", std::move(slot));
  const auto handler = bridge_->listen("instance-stopped", 9);
  {
    // The test keeps neither the queue nor the sink in a variable of its own, so the channel ends
    // once the forwarder lets go of it.
    auto queue = start_forwarder(runtime.executor(),
                                 Channel<records::ArchiveProgress>(3, responder->channel(3)), 2);
    runtime.spawn(produce(std::move(queue), kCount));
  }
  ASSERT_TRUE(eventually([&] { return bridge_->queued() == kLimit; }));
  bridge_->flush();

  // The only worker is free while the forwarder waits.
  EXPECT_EQ(runtime.block_on(answer_now()), 42);
  // The answer and an event pass the full channel.
  responder->answer(Reply::value("\"started\""));
  bridge_->app_handle()->emit("instance-stopped", "\"i-1\"");
  bridge_->flush();
  EXPECT_EQ(answer->answer(), R"([true,"started"])");
  ASSERT_FALSE(link_.deliveries().empty());
  // The event comes last and only four records are delivered, so answer and event have passed the
  // full channel without letting more records through.
  EXPECT_EQ(link_.deliveries().back()["event"]["id"], handler);
  EXPECT_EQ(channel_items(link_, 3).size(), kLimit);
  EXPECT_EQ(bridge_->queued(), 0u);

  // Taking lets it go on, in order, to the end marker once the forwarder is done.
  while (channel_items(link_, 3).size() < kCount + 1) {
    link_.take_held();
    ASSERT_TRUE(eventually([&] { return bridge_->queued() > 0; }));
    bridge_->flush();
  }
  std::vector<json> expected;
  for (std::uint64_t i = 1; i <= kCount; ++i)
    expected.push_back(json::parse(records::json::to_json(records::ArchiveProgress{i, kCount})));
  expected.push_back("end");
  EXPECT_EQ(channel_items(link_, 3), expected);
}

TEST(BridgeBounds, APageThatGoesLetsEveryWaitingSenderGoAtOnce) {
  struct Case {
    const char* how;
    void (*go)(Bridge&);
  };
  // Three ways for a page to go; each has to release both kinds of waiting sender, a blocked
  // thread and a suspended task.
  const Case cases[] = {
      {"a reload", [](Bridge& b) { b.begin_page("p2"); }},
      {"the view leaves the application's pages", [](Bridge& b) { b.end_page(); }},
      {"the shell closes", [](Bridge& b) { b.detach(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLink link;
    link.take = false;
    auto bridge = std::make_shared<Bridge>(link, ChannelLimits{.records = 2});
    bridge->begin_page("p1");
    core::runtime::Runtime runtime({.workers = 1, .blocking_threads = 1});
    auto sink = bridge->channel("p1", 1);
    // These two fill the limit of 2, so both sends started below have to wait.
    ASSERT_TRUE(sink->send("0"));
    ASSERT_TRUE(sink->send("1"));

    auto blocked = std::async(std::launch::async, [&] { return sink->send("2"); });
    auto waiting = std::async(std::launch::async, [&] {
      Channel<records::ArchiveProgress> channel(1, sink);
      records::ArchiveProgress p{3, 3};
      return runtime.block_on(channel.send(p));
    });
    // The first check allows 100 ms, after which the second needs no time of its own. Both senders
    // must still be waiting, or the release below would prove nothing.
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(blocked.wait_for(0ms), std::future_status::timeout);

    c.go(*bridge);
    // Checked before get(), which would wait without a time limit if a sender were still stuck.
    ASSERT_EQ(blocked.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(blocked.get());
    EXPECT_FALSE(waiting.get());
    std::string late = "4";
    // A late offer reports `gone` rather than `full`: trying again would never help.
    EXPECT_EQ(sink->offer(late), Offer::gone);
    sink.reset();
    bridge->flush();
    for (const auto& d : link.deliveries()) EXPECT_FALSE(d.contains("message")) << d;  // no page heard them
  }
}

TEST(BridgeBounds, ALargeRecordGoesAloneAndRecordsThatReachNoPageAreTakenAtOnce) {
  FakeLink link;
  link.take = false;
  auto bridge = std::make_shared<Bridge>(link, ChannelLimits{.records = 100, .bytes = 64});
  bridge->begin_page("p1");
  auto sink = bridge->channel("p1", 1);
  std::string large = json(std::string(1000, 'x')).dump(), small = "1";
  // The text is 1002 bytes with its quotes, far over the limit of 64, yet it is accepted because
  // the channel is empty. Otherwise a record larger than the limit could never be sent.
  EXPECT_EQ(sink->offer(large), Offer::taken);  // nothing was on its way
  EXPECT_EQ(sink->offer(small), Offer::full);
  EXPECT_EQ(small, "1");  // left for the next try
  bridge->flush();
  // Handing the batch over does not free any room; only the page taking it does.
  EXPECT_EQ(sink->offer(small), Offer::full);
  link.take_held();
  for (int i = 0; i < 2; ++i) {
    // Set again for each round, because an accepted offer may take the text out of the variable.
    small = "1";
    EXPECT_EQ(sink->offer(small), Offer::taken) << i;  // two small ones pass the 64 bytes
  }
  // The two texts come to 2 bytes and the record limit is 100, so the bytes counted for a record
  // include more than its text.
  EXPECT_EQ(sink->offer(small), Offer::full);

  link.own_page = false;  // what the view shows now is not the application's
  // Drops the two queued records instead of delivering them and frees their room at once, so a
  // sender does not wait for a page that will never take them.
  bridge->flush();
  EXPECT_EQ(link.batches.size(), 1u);
  EXPECT_EQ(sink->offer(small), Offer::taken);
}

}  // namespace
}  // namespace orv::app::shell
