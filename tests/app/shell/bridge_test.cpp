#include "app/shell/bridge.hpp"
#include "app/shell/bridge_fakes.hpp"

#include "base/error.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orv::app::shell {
namespace {

using nlohmann::json;
using testing::FakeLink;
using testing::make_slot;

TEST(BridgeMessages, PageMessagesAreReadOrRefused) {
  auto hello = parse_page_message(R"({"kind":"hello","page":"p1"})");
  EXPECT_EQ(std::get<HelloMessage>(hello).page, "p1");

  auto invoke = std::get<InvokeMessage>(
      parse_page_message(R"({"page":"p1","kind":"invoke","cmd":"get_instance","args":{"id":"x"}})"));
  EXPECT_EQ(invoke.page, "p1");
  EXPECT_EQ(invoke.command, "get_instance");
  EXPECT_EQ(std::get<json>(invoke.payload), json({{"id", "x"}}));

  auto bare = std::get<InvokeMessage>(parse_page_message(R"({"page":"p","kind":"invoke","cmd":"list"})"));
  EXPECT_EQ(std::get<json>(bare.payload), json::object());

  auto raw = std::get<InvokeMessage>(parse_page_message(R"({"page":"p","kind":"invoke","cmd":"c","raw":"AAEC_w"})"));
  EXPECT_EQ(std::get<RawBody>(raw.payload).bytes, std::string("\x00\x01\x02\xff", 4));

  for (const char* bad : {"", "[]", "{}", "not json", R"({"kind":"hello"})", R"({"kind":"shout","page":"p"})",
                          R"({"kind":"invoke","page":"p"})", R"({"kind":"invoke","page":"p","cmd":3})",
                          R"({"kind":"invoke","page":"p","cmd":"c","raw":"a+/="})"}) {
    EXPECT_THROW(parse_page_message(bad), orv::Error) << bad;
  }
}

TEST(BridgeMessages, AnswerTextsAndScriptLiterals) {
  EXPECT_EQ(reply_text(Reply::value(R"({"a":[1,2]})")), R"([true,{"a":[1,2]}])");
  EXPECT_EQ(reply_text(Reply::value("null")), "[true,null]");
  EXPECT_EQ(reply_text(Reply::error("Instance \"x\" nicht gefunden\n")), R"([false,"Instance \"x\" nicht gefunden\n"])");

  EXPECT_EQ(js_string_literal(R"(a"b\c)"), R"("a\"b\\c")");
  EXPECT_EQ(js_string_literal("line\nnext\x01"), R"("line\u000anext\u0001")");
  EXPECT_EQ(js_string_literal("a\u2028b\u2029c\u00e9"), "\"a\\u2028b\\u2029c\u00e9\"");
  EXPECT_EQ(js_string_literal("</script>"), "\"</script>\"");

  for (const char* ok : {"instance-stopped", "a:b/c_d-1"}) EXPECT_TRUE(valid_event_name(ok)) << ok;
  for (const char* bad : {"", "a b", "x.y", "é", "a\"b"}) EXPECT_FALSE(valid_event_name(bad)) << bad;
}

class BridgeTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(link_.batches.size(), 2u);  // one batch per flush
}

TEST_F(BridgeTest, RecordsFromManyThreadsKeepEachChannelsOrder) {
  bridge_->begin_page("p1");
  std::vector<std::thread> senders;
  for (std::uint32_t id = 1; id <= 4; ++id) {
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
  done = true;
  flusher.join();
  bridge_->flush();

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
  link_.own_page = false;
  bridge_->flush();
  EXPECT_FALSE(record->answer().has_value());
  EXPECT_TRUE(record->destroyed);
  EXPECT_TRUE(link_.batches.empty());

  link_.own_page = true;
  auto [stale_slot, stale] = make_slot();
  auto old = bridge_->responder("p1", std::move(stale_slot));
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
  app->emit("instance-stopped", "not json");
  bridge_->flush();
  std::vector<json> expected = {
      {{"handler", 12}, {"event", {{"event", "instance-stopped"}, {"id", id}, {"payload", "inst-1"}}}},
      {{"handler", 12}, {"event", {{"event", "instance-stopped"}, {"id", id}, {"payload", nullptr}}}},
  };
  EXPECT_EQ(link_.deliveries(), expected);

  bridge_->unlisten("instance-stopped", id);
  app->emit("instance-stopped", "1");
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
  EXPECT_EQ(link_.wakes, 1);
  bridge_->flush();
  channel->send("0");
  EXPECT_EQ(link_.wakes, 2);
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
  bridge_.reset();
  EXPECT_FALSE(channel->send("1"));
  app->emit("instance-stopped", "1");
  channel.reset();
}

}  // namespace
}  // namespace orv::app::shell
