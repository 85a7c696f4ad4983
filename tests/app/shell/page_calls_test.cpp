/*
 * Sends page messages through PageCalls to a dispatcher and a plug-in host, with a fake link and a
 * fake desktop at the edges. A message goes in as JSON text together with a slot, and the tests
 * flush the bridge, as the main loop would, until the slot's record holds an answer or time runs
 * out. A hello message names the current page, and calls are answered only when they carry that
 * name. Answers are JSON arrays: first whether the call succeeded, then the value or the error
 * text.
 */
#include "app/shell/bridge_fakes.hpp"
#include "app/shell/page_calls.hpp"
#include "app/test_shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orv::app::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeLink;
using testing::make_slot;
using testing::NoDesktop;
using testing::SlotRecord;


class PageCallsTest : public ::testing::Test {
 protected:
  // Sends one message as the page would and plays the main loop until it is answered
  // (or `limit` passes).
  std::optional<std::string> send(const json& message, std::chrono::milliseconds limit = 10s) {
    auto [slot, record] = make_slot();
    calls_.receive(message.dump(), std::move(slot));
    return wait(*record, limit);
  }
  // Flushing comes before the look at the record, so an answer waiting on the bridge is seen in
  // the same round. An empty result means the limit passed, which the tests for unanswered calls
  // rely on.
  std::optional<std::string> wait(SlotRecord& record, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      bridge_->flush();
      if (auto answer = record.answer()) return answer;
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }
  // The default page matches the hello that the tests send first; another name imitates a call
  // left over from a different page.
  json invoke(const std::string& command, json args = json::object(), std::string page = "page-1") {
    return {{"kind", "invoke"}, {"page", std::move(page)}, {"cmd", command}, {"args", std::move(args)}};
  }

  // The order of these members matters: the bridge is built on the link, the plug-in host on the
  // desktop and the bridge, and the calls on all of them. Destruction runs in reverse, so nothing
  // outlives what it refers to.
  test::TestShell shell_;
  FakeLink link_;
  std::shared_ptr<Bridge> bridge_ = std::make_shared<Bridge>(link_);
  NoDesktop desktop_;
  PluginHost plugins_{desktop_, *bridge_, "main"};
  PageCalls calls_{*bridge_, plugins_, shell_.dispatcher(), program_access_list(), "main"};
};

TEST_F(PageCallsTest, ThePagesCallsReachTheDispatcherAndThePlugins) {
  EXPECT_EQ(send({{"kind", "hello"}, {"page", "page-1"}}), "[true,null]");
  EXPECT_EQ(send(invoke("get_data_dir")), json::array({true, shell_.data_dir().string()}).dump());
  EXPECT_EQ(send(invoke("no_such_command")), R"([false,"Command no_such_command not found"])");
  // The access list refuses this before the plug-in host sees it, hence "not allowed by ACL" and
  // not "not found".
  EXPECT_EQ(send(invoke("plugin:window|set_size", {{"label", "main"}})),
            R"([false,"Command plugin:window|set_size not allowed by ACL"])");
  EXPECT_EQ(send(invoke("plugin:window|show", {{"label", "main"}})), "[true,null]");
  EXPECT_EQ(desktop_.shown, 1);
  // The plug-in host, not the dispatcher, answers: this host has no updater.
  EXPECT_EQ(send(invoke("plugin:updater|check")), R"([false,"Command check not found"])");
  // With raw in place of args the call carries bytes, so looking up the argument id fails with its
  // own message.
  EXPECT_EQ(send({{"kind", "invoke"}, {"page", "page-1"}, {"cmd", "get_instance"}, {"raw", "AAE"}}),
            R"([false,"invalid args `id` for command `get_instance`: command get_instance expected a value for key id but the IPC call used a bytes payload"])");
}

TEST_F(PageCallsTest, CallsOfAnotherPageOrUnreadableMessagesAreNeverAnswered) {
  send({{"kind", "hello"}, {"page", "page-1"}});
  // Calls that must stay unanswered wait out their whole limit, so the limits here are far below
  // the default of ten seconds.
  EXPECT_FALSE(send(invoke("get_data_dir", {}, "page-0"), 300ms).has_value());
  EXPECT_FALSE(send(invoke("get_data_dir", {}, ""), 300ms).has_value());
  EXPECT_FALSE(send(json("just text"), 100ms).has_value());
  send({{"kind", "hello"}, {"page", "page-2"}});  // a reload
  // The second hello replaced the current page, so page-1 is now ignored although it was greeted
  // before.
  EXPECT_FALSE(send(invoke("get_data_dir", {}, "page-1"), 300ms).has_value());
  EXPECT_TRUE(send(invoke("get_data_dir", {}, "page-2")).has_value());
}

TEST_F(PageCallsTest, ACommandsChannelDeliversToItsPage) {
  send({{"kind", "hello"}, {"page", "page-1"}});
  // The number in "__CHANNEL__:5" comes back as channel 5 in the deliveries. With no tasks nothing
  // precedes the end marker, which therefore has index 0.
  auto answer = send(invoke("download_files", {{"tasks", json::array()}, {"channel", "__CHANNEL__:5"}}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(json::parse(*answer)[0], true) << *answer;
  // The channel ends once the command has let go of it.
  for (int i = 0; i < 1000 && link_.events.empty(); ++i) {
    // The end may arrive after the answer, so up to 1000 rounds of at least 1 ms are allowed for
    // it.
    bridge_->flush();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_FALSE(link_.deliveries().empty());
  EXPECT_EQ(link_.deliveries().back(), (json{{"channel", 5}, {"index", 0}, {"end", true}}));
  EXPECT_EQ(link_.batches.back().first, "page-1");
}

}  // namespace
}  // namespace orv::app::shell
