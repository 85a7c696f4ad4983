// The command layer as the front-end meets it, through a shell without a window.

#include "app/command_table.hpp"
#include "app/test_shell.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/runtime.hpp"
#include "records/results.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace orv::app {
namespace {

using namespace std::chrono_literals;
using core::runtime::Task;
using nlohmann::json;

// Test-only commands, bound the way the program's own are.
std::atomic<int> probe_runs{0};

// Returns its arguments joined by bars, so a test can see exactly what was bound. Counting the
// runs lets a test prove that a rejected call did not reach the body.
Task<std::string> probe(const AppState&, std::string a, std::optional<std::uint64_t> b, std::string c) {
  ++probe_runs;
  co_return a + "|" + (b ? std::to_string(*b) : "none") + "|" + c;
}

// Both are shared by the whole process. A test that uses hold_worker must set release_holders to
// false first and to true before it ends, or the workers stay blocked.
std::atomic<int> holding{0};
std::atomic<bool> release_holders{false};

// Holds its worker thread (on purpose) until released.
Task<void> hold_worker() {
  // Counted before blocking, so a test that waits for holding to reach a number knows that many
  // workers are really taken.
  ++holding;
  holding.notify_all();
  release_holders.wait(false);
  --holding;
  co_return;
}

std::atomic<int> arrived{0};

// Answers only once a second call has arrived too, waiting without holding a thread.
Task<std::string> meet() {
  ++arrived;
  // Each sleep gives the worker back, which lets a second call start even when there is one
  // worker. The bound of 5000 rounds turns a missing partner into the answer "alone" instead of a
  // hang.
  for (int i = 0; i < 5000 && arrived < 2; ++i) co_await core::runtime::sleep_for(1ms);
  co_return arrived >= 2 ? "met" : "alone";
}

Task<std::string> nap(std::uint32_t ms) {
  co_await core::runtime::sleep_for(std::chrono::milliseconds(ms));
  co_return std::to_string(ms);
}

// Sends `count` progress records through a bounded queue of 4 and its forwarder.
Task<void> emit(std::uint64_t count, Channel<records::ArchiveProgress> channel) {
  // The forwarder runs beside this coroutine on the same executor, takes records from the queue
  // and passes them to the channel.
  auto queue = start_forwarder(co_await asio::this_coro::executor, channel, 4);
  for (std::uint64_t i = 1; i <= count; ++i) {
    records::ArchiveProgress p{i, count};
    // Suspends while the queue is full, so a slow front-end slows this loop down.
    co_await queue->send(p);
  }
  // Marks the end of the records. Those still queued are delivered afterwards, so the command can
  // answer before the last one has arrived.
  queue->close();
}

// Adds the commands above to a shell's options. The worker count matters to tests that fill every
// worker or prove that a single one is enough.
test::TestShell::Options with_test_commands(std::size_t workers = 4) {
  test::TestShell::Options o;
  o.workers = workers;
  // The names after the first are the argument keys in parameter order. The state that probe takes
  // comes from the shell and has no key.
  o.extra_commands = {bind<&probe>("probe", "a", "b", "c"), bind<&hold_worker>("hold_worker"),
                      bind<&meet>("meet"), bind<&nap>("nap", "ms"), bind<&emit>("emit", "count", "channel")};
  return o;
}

std::string json_text(const std::string& s) { return json(s).dump(); }

// Pins the table's size, order and flags. A new command means changing the count here, and the
// flag checks below if it needs no state, runs synchronously or takes the app.
TEST(CommandTable, HoldsTheFiftySevenCommandsOnce) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 57u);
  std::set<std::string_view> names;
  for (const auto& entry : table) {
    // insert reports false for a name already in the set, which catches duplicates.
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    bool stateless =
        entry.name == "curseforge_download_url" || entry.name == "strip_client_mods_from_server_pack";
    EXPECT_EQ(entry.takes_state, !stateless) << entry.name;
    EXPECT_EQ(entry.synchronous, entry.name == "curseforge_download_url") << entry.name;
    EXPECT_EQ(entry.takes_app, entry.name == "launch_instance" || entry.name == "launch_instance_by_id")
        << entry.name;
  }
  EXPECT_EQ(table.front().name, "start_auth");
  EXPECT_EQ(table.back().name, "get_running_instances");
  // A name that is not in the table gives an empty list, like a command without arguments.
  auto keys = [&](std::string_view name) {
    auto* entry = find_command(table, name);
    return entry ? std::vector<std::string_view>(entry->keys.begin(), entry->keys.end())
                : std::vector<std::string_view>{};
  };
  EXPECT_EQ(keys("install_curseforge_file"),
            (std::vector<std::string_view>{"instanceId", "modId", "fileId", "filename", "downloadUrl", "sha1",
                                           "channel"}));
  EXPECT_EQ(keys("launch_instance_by_id"),
            (std::vector<std::string_view>{"instanceId", "installChannel", "logChannel"}));
  EXPECT_EQ(keys("get_data_dir"), std::vector<std::string_view>{});
}

// Names are matched exactly, including case and trailing spaces. The last part calls dispatch
// directly to see what happens to the call object itself.
TEST(Dispatcher, NameInTheWrongCaseIsNotFoundAndLeavesTheCallAlone) {
  test::TestShell shell;
  EXPECT_EQ(shell.call("Logout", {{"profileId", "p"}}), Reply::error("Command Logout not found"));
  EXPECT_EQ(shell.call("get_data_dir "), Reply::error("Command get_data_dir  not found"));
  Call call{"LOGOUT", json::object(), nullptr};
  // std::move is just a cast, so a dispatcher that finds no command must return false before
  // taking anything out of the call. The caller can then still read the name.
  EXPECT_FALSE(shell.dispatcher().dispatch(std::move(call)));
  EXPECT_EQ(call.command, "LOGOUT");
}

// Arguments are checked in the order of the command's keys and the first bad one ends the check,
// so each case expects a single message. The texts are compared in full, so any change of wording
// shows here.
TEST(Dispatcher, InvalidArgumentsNameTheFirstBadOneAndRunNothing) {
  test::TestShell shell(with_test_commands());
  auto channel = shell.open_channel();
  struct Case {
    const char* command;
    json args;
    std::string text;
  };
  // The limits are tested right at the edge: 4294967296 is 2^32, one more than a u32 holds, and -1
  // is an integer of the right type but out of range, hence "invalid value" and not "invalid
  // type". In the list of tasks the first element is good and the second bad, so one bad element
  // refuses the whole argument.
  const std::vector<Case> cases = {
      {"logout", json::object(),
       "invalid args `profileId` for command `logout`: command logout missing required key profileId"},
      {"get_curseforge_mod",
       {{"modId", "5"}},
       "invalid args `modId` for command `get_curseforge_mod`: invalid type: string \"5\", expected u64"},
      {"get_curseforge_mod",
       {{"modId", -1}},
       "invalid args `modId` for command `get_curseforge_mod`: invalid value: integer `-1`, expected u64"},
      {"download_java_version",
       {{"major", 4294967296ull}, {"channel", channel}},
       "invalid args `major` for command `download_java_version`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"download_files",
       {{"tasks", json::array()}, {"channel", 5}},
       "invalid args `channel` for command `download_files`: invalid type: integer `5`, expected a string"},
      {"download_files",
       {{"tasks", json::array()}, {"channel", "5"}},
       "invalid args `channel` for command `download_files`: invalid channel value `5`, expected a string in "
       "the "
       "`__CHANNEL__:ID` format"},
      {"download_files",
       {{"tasks", json::array()}, {"channel", "__CHANNEL__:x"}},
       "invalid args `channel` for command `download_files`: invalid channel value `__CHANNEL__:x`, expected "
       "a "
       "string in the `__CHANNEL__:ID` format"},
      {"download_files",
       {{"tasks", json::array({{{"url", "u"}, {"dest", "d"}}, 5})}, {"channel", channel}},
       "invalid args `tasks` for command `download_files`: invalid type: integer `5`, expected struct "
       "DownloadTask"},
      {"create_instance",
       {{"req", "abc"}},
       "invalid args `req` for command `create_instance`: invalid type: string \"abc\", expected struct "
       "CreateInstanceRequest"},
      {"get_modrinth_versions",
       {{"projectId", "p"}, {"loaders", "fabric"}, {"gameVersions", json::array()}},
       "invalid args `loaders` for command `get_modrinth_versions`: invalid type: string \"fabric\", "
       "expected a "
       "sequence"},
      // First and third missing: only the first is reported.
      {"probe", {{"b", 1}}, "invalid args `a` for command `probe`: command probe missing required key a"},
      {"probe",
       {{"a", 1}},
       "invalid args `a` for command `probe`: invalid type: integer `1`, expected a string"},
      {"probe",
       {{"a", "x"}, {"b", "1"}, {"c", "z"}},
       "invalid args `b` for command `probe`: invalid type: string \"1\", expected u64"},
      {"probe",
       {{"a", "x"}, {"b", 1}},
       "invalid args `c` for command `probe`: command probe missing required key c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell.call(c.command, c.args), Reply::error(c.text)) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(
      shell.call_bytes("logout", "\x01\x02"),
      Reply::error("invalid args `profileId` for command `logout`: command logout expected a value for key "
                   "profileId but the IPC call used a bytes payload"));
  // The payload reads as JSON but was sent as bytes, and it is refused for that without being
  // parsed.
  EXPECT_EQ(shell.call_bytes("probe", "{}"),
            Reply::error(
                "invalid args `a` for command `probe`: command probe expected a value for key a but the IPC "
                "call used a bytes payload"));
  // The counter belongs to the process and is not reset here, so tests that really run probe have
  // to come after this one.
  EXPECT_EQ(probe_runs.load(), 0);
  EXPECT_TRUE(shell.channel_records(channel).empty());
}

TEST(Dispatcher, AbsentAndNullOptionalArgumentsAreBothNone) {
  test::TestShell shell(with_test_commands());
  EXPECT_EQ(shell.call("probe", {{"a", "x"}, {"c", "z"}}), Reply::value(json_text("x|none|z")));
  EXPECT_EQ(shell.call("probe", {{"a", "x"}, {"b", nullptr}, {"c", "z"}}),
            Reply::value(json_text("x|none|z")));
  // A key the command does not know is ignored, not reported.
  EXPECT_EQ(shell.call("probe", {{"a", "x"}, {"b", 7}, {"c", "z"}, {"Unused", 1}}),
            Reply::value(json_text("x|7|z")));
  // A program command gets past its arguments with all three optional ones absent or null.
  auto channel = shell.open_channel();
  // "u" is no allowed pack address, so the body refuses it before any request.
  const std::string refused = "Modpack-Download fehlgeschlagen: u";
  EXPECT_EQ(shell.call("install_modpack", {{"name", "p"}, {"downloadUrl", "u"}, {"channel", channel}}),
            Reply::error(refused));
  EXPECT_EQ(shell.call("install_modpack",
                       {{"name", "p"}, {"downloadUrl", "u"}, {"iconUrl", nullptr}, {"channel", channel}}),
            Reply::error(refused));
  // Optional covers absent and null only: a value of the wrong type is still an error.
  EXPECT_EQ(shell.call("install_modpack",
                       {{"name", "p"}, {"downloadUrl", "u"}, {"iconUrl", 3}, {"channel", channel}}),
            Reply::error(
                "invalid args `iconUrl` for command `install_modpack`: invalid type: integer `3`, expected a "
                "string"));
}

// Fills both workers with blocked calls, then shows that a synchronous command still answers while
// an ordinary one has to wait.
TEST(Dispatcher, SynchronousCommandAnswersOnTheCallingThreadWhileEveryWorkerIsBusy) {
  test::TestShell shell(with_test_commands(2));
  release_holders = false;
  auto first = shell.start("hold_worker");
  auto second = shell.start("hold_worker");
  // wait(now) returns once the value differs from now, so the loop handles the count going from 0
  // to 1 to 2, or straight to 2, without missing a step.
  for (int now = holding.load(); now < 2; now = holding.load()) holding.wait(now);
  ASSERT_EQ(holding.load(), 2);

  auto answer =
      shell.start("curseforge_download_url", {{"slug", "jei"}, {"classId", 6}, {"fileId", 4593548}});
  ASSERT_TRUE(answer.answered());  // answered before start() returned
  EXPECT_EQ(answer.answered_on(), std::this_thread::get_id());
  EXPECT_EQ(answer.wait(),
            Reply::value(json_text("https://www.curseforge.com/minecraft/mc-mods/jei/download/4593548")));
  // get_data_dir needs a worker, so it stays unanswered until the holders are released below.
  auto other = shell.start("get_data_dir");
  EXPECT_FALSE(other.wait_for(50ms).has_value());  // every worker is taken

  // The value has to be stored before the notify, because a woken waiter looks at it again and
  // goes back to sleep if it is still false.
  release_holders = true;
  release_holders.notify_all();
  // A command that returns nothing answers with the JSON text null.
  EXPECT_EQ(first.wait(), Reply::value("null"));
  EXPECT_EQ(second.wait(), Reply::value("null"));
  EXPECT_TRUE(other.wait().ok);
}

// The class id picks the section of the address: 4471 gives modpacks, 6552 shaders, 12
// texture-packs and 6 mc-mods. In the slug, "/" becomes %2F, "?" %3F and "=" %3D while dots stay,
// so it cannot add segments or a query.
TEST(Dispatcher, CurseForgePageAddressBySection) {
  test::TestShell shell;
  struct Case {
    std::uint32_t class_id;
    const char* slug;
    const char* url;
  };
  const std::vector<Case> cases = {
      {4471, "all-the-mods-9", "https://www.curseforge.com/minecraft/modpacks/all-the-mods-9/download/7"},
      {6552, "complementary", "https://www.curseforge.com/minecraft/shaders/complementary/download/7"},
      {12, "faithful", "https://www.curseforge.com/minecraft/texture-packs/faithful/download/7"},
      {6, "jei", "https://www.curseforge.com/minecraft/mc-mods/jei/download/7"},
      // The slug stays one path segment.
      {6, "../../evil?x=1", "https://www.curseforge.com/minecraft/mc-mods/..%2F..%2Fevil%3Fx%3D1/download/7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        shell.call("curseforge_download_url", {{"slug", c.slug}, {"classId", c.class_id}, {"fileId", 7}}),
        Reply::value(json_text(c.url)));
  }
  EXPECT_EQ(
      shell.call("curseforge_download_url", {{"slug", "jei"}, {"classId", -1}, {"fileId", 7}}),
      Reply::error("invalid args `classId` for command `curseforge_download_url`: invalid value: integer "
                   "`-1`, expected u32"));
}

// The site's address is the state's; before there is a state, the built-in one.
TEST(Dispatcher, CurseForgePageAddressOnTheStatesSite) {
  const json args = {{"slug", "jei"}, {"classId", 6}, {"fileId", 42}};
  test::TestShell moved(test::TestShell::Options::services_at("http://127.0.0.1:9"));
  EXPECT_EQ(moved.call("curseforge_download_url", args),
            Reply::value(json_text("http://127.0.0.1:9/minecraft/mc-mods/jei/download/42")));
  // Without a managed state there is no configured site to read. The command must still answer, as
  // it is one of the two that take no state.
  test::TestShell::Options no_state;
  no_state.manage_state = false;
  test::TestShell early(no_state);
  EXPECT_EQ(early.call("curseforge_download_url", args),
            Reply::value(json_text("https://www.curseforge.com/minecraft/mc-mods/jei/download/42")));
}

TEST(Dispatcher, CommandsRunAtTheSameTimeAndAnswerInTheirOwnOrder) {
  // One worker is enough to prove that waiting commands share it: if the first meet kept the
  // thread, the second could not arrive and the first would answer "alone".
  test::TestShell shell(with_test_commands(1));
  // Reset because the counter is shared by the process; a value left over would let a call answer
  // "met" without a partner.
  arrived = 0;
  auto a = shell.start("meet");
  auto b = shell.start("meet");
  EXPECT_EQ(a.wait(), Reply::value(json_text("met")));
  EXPECT_EQ(b.wait(), Reply::value(json_text("met")));

  auto slow = shell.start("nap", {{"ms", 300}});
  auto fast = shell.start("nap", {{"ms", 1}});
  EXPECT_EQ(fast.wait(), Reply::value(json_text("1")));
  // The slow call was started first and still has most of its 300 ms to go when the fast one has
  // answered, so answers do not queue behind earlier calls.
  EXPECT_FALSE(slow.answered());
  EXPECT_EQ(slow.wait(), Reply::value(json_text("300")));
  // Checked after both waits: each call must be answered exactly once.
  EXPECT_EQ(slow.answers(), 1);
  EXPECT_EQ(fast.answers(), 1);
}

// Sends 60 records to a front-end that takes 2 ms for each, and checks both how far the job can
// run ahead and that nothing is lost or reordered.
TEST(Dispatcher, ChannelRecordsArriveCompleteAndInOrderWithBackPressure) {
  auto options = with_test_commands();
  options.channel_delay = 2ms;  // a slow front-end
  test::TestShell shell(options);
  auto channel = shell.open_channel();
  const std::size_t count = 60;
  auto reply = shell.call("emit", {{"count", count}, {"channel", channel}});
  EXPECT_EQ(reply, Reply::value("null"));
  // The job could run ahead of the front-end by the queue (4) and the record in hand only.
  EXPECT_GE(shell.channel_records(channel).size(), count - 5);
  // The reply may overtake the last few records, so the full comparison has to wait for them.
  ASSERT_TRUE(shell.wait_for_records(channel, count));
  auto got = shell.channel_records(channel);
  ASSERT_EQ(got.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    // emit counts from 1 while the index starts at 0, so the record at index 0 is 1 of 60.
    EXPECT_EQ(got[i], records::json::to_json(records::ArchiveProgress{i + 1, count}));
  }
}

TEST(Dispatcher, AJobGoesOnWhenTheFrontEndStopsListening) {
  test::TestShell shell(with_test_commands());
  auto channel = shell.open_channel();
  shell.close_channel(channel);
  // 20 records are more than the queue of 4 can hold. If the forwarder stopped emptying it once
  // the channel was closed, send would stay suspended and this call would not return.
  EXPECT_EQ(shell.call("emit", {{"count", 20}, {"channel", channel}}), Reply::value("null"));
  EXPECT_TRUE(shell.channel_records(channel).empty());
}

// A command that takes the state answers with an error naming itself when there is none, while
// nap, which takes none, runs as usual.
TEST(Dispatcher, CommandsWithoutAStateAnswerInsteadOfRunning) {
  auto options = with_test_commands();
  options.manage_state = false;
  test::TestShell shell(options);
  auto reply = shell.call("get_data_dir");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.body.find("get_data_dir"), std::string::npos);
  EXPECT_EQ(shell.call("nap", {{"ms", 1}}), Reply::value(json_text("1")));
}

}  // namespace
}  // namespace orv::app
