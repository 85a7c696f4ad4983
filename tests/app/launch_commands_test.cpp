/*
 * Launches a small Java program in the game's place through the app's commands and checks what
 * surrounds its life: install, token refresh, arguments, the running list, log streaming, killing,
 * play time and error texts. One local server gives out the game files and plays the account
 * services, and the machine's JDK is linked into the data directory. A launch answers while the
 * game still runs, so the tests wait on log records, events or the running list before they look
 * at results. The install and log channels belong to the fixture, so records add up over the
 * launches of a test.
 */
#include "app/shell/bridge.hpp"
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "base/time.hpp"
#include "core/loader/instance_install.hpp"
#include "core/loader/profile.hpp"
#include "core/loader/version_ids.hpp"
#include "support/game_mirror.hpp"
#include "support/java_runtime.hpp"
#include "support/loader_stand_ins.hpp"
#include "support/log_capture.hpp"
#include "support/microsoft_services.hpp"
#include "support/test_http_server.hpp"
#include "support/tiny_game.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace orv::app {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::MicrosoftServices;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kSteve = "069a79f444e94726a5befca90e38aaf5";

// Splits at line feeds only, so a carriage return would stay in its line. A last line without a
// line feed still counts, and a file that cannot be opened gives an empty list.
std::vector<std::string> file_lines(const stdfs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

json record(const char* source, const std::string& line) { return {{"source", source}, {"line", line}}; }

// The bytes a process has handed to write calls so far (its "wchar").
std::size_t bytes_written_by(long pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  // The file holds pairs of a name and a number. Reading up to white space leaves the colon on the
  // name, hence the comparison with "wchar:".
  for (std::string key; io >> key;) {
    std::size_t value = 0;
    io >> value;
    if (key == "wchar:") return value;
  }
  // When the process is gone there is nothing to read. The failure has to be recorded here,
  // because the returned 0 would pass a check for an upper bound.
  ADD_FAILURE() << "no /proc/" << pid << "/io";
  return 0;
}

class LaunchCommands : public ::testing::Test {
 protected:
  explicit LaunchCommands(bool through_bridge = false) : through_bridge_(through_bridge) {}

  // Static because it runs in the initialiser of shell_, when the members declared after it do not
  // exist yet.
  static test::TestShell::Options options(const test::TestHttpServer& server, bool through_bridge) {
    auto o = test::TestShell::Options::services_at(server.base_url());
    o.state.endpoints.microsoft_client_id = MicrosoftServices::kClientId;
    o.through_bridge = through_bridge;
    return o;
  }

  // A fatal failure here keeps the test body from running, so no test goes on without a JDK to
  // start the game with.
  void SetUp() override {
    auto jdk = test::system_jdk();
    ASSERT_TRUE(jdk) << "no JDK on this machine (scripts/install-deps.sh installs one)";
    stdfs::create_directories(shell_.data_dir() / "java");
    stdfs::create_directory_symlink(*jdk, shell_.data_dir() / "java/system-jdk");

    // The version data stays that of 1.20.1 except for its main class, and the client jar is the
    // tiny game's. A normal install and launch thus end in a program that the tests steer by its
    // arguments.
    test::MirrorPlan plan{.version = json::parse(test::test_data("mojang/versions/1.20.1.json")),
                          .client_jar = test::tiny_game_jar(),
                          .assets = test::asset_sizes(20, 16, 512, 3),
                          .max_library_size = 512,
                          .logging = true,
                          .edit_version = [](json& v) { v["mainClass"] = test::kTinyGameMainClass; }};
    mirror_ = test::build_mirror(server_.base_url(), plan);
    mirror_.serve_on(server_);
  }

  void TearDown() override {
    // No game outlives its test.
    for (const auto& key : running()) {
      // A key is an instance id after a launch by id and a folder after a direct launch. Both
      // commands are tried with each key, and the reply of the one that does not fit is ignored.
      shell_.call("kill_instance_by_id", {{"instanceId", key}});
      shell_.call("kill_instance", {{"instanceDir", key}});
    }
    // Gives the list up to 100 × 50 ms = 5 s to empty, before the shell and the server are
    // destroyed.
    for (int i = 0; i < 100 && !running().empty(); ++i) std::this_thread::sleep_for(50ms);
  }

  // A failed command is recorded but does not stop the test; the caller then goes on with a null
  // value.
  json call_ok(std::string_view command, json args = json::object()) {
    auto reply = shell_.call(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.body;
    return reply.ok ? json::parse(reply.body) : json();
  }

  // Signs the stand-in's account in; its game token lives `lifetime` seconds.
  void sign_in(long lifetime = 86400) {
    // Has to be set before the login that hands the token out. With a lifetime of 0 the stored
    // token has already expired when a launch looks at it, which forces a refresh.
    services_.set_game_token_lifetime(lifetime);
    json info = call_ok("start_auth");
    json done = call_ok("poll_auth", {{"deviceCode", info["deviceCode"]}});
    ASSERT_EQ(done["status"], "complete") << done.dump();
  }

  // A vanilla 1.20.1 instance whose game gets `game_args` at the end.
  json create(const std::string& name, const std::vector<std::string>& game_args = {},
              const json& change = json::object()) {
    json req = {{"name", name},       {"minecraftVersion", "1.20.1"}, {"loader", "vanilla"}, {"loaderVersion", nullptr},
                {"memoryMinMb", 64}, {"memoryMaxMb", 256},          {"icon", nullptr}};
    // Replaces the defaults key by key. A change of {"loader": "fabric"} alone therefore leaves
    // loaderVersion null, a case that the failure test relies on.
    req.update(change);
    json instance = call_ok("create_instance", {{"req", req}});
    if (game_args.empty()) return instance;
    json update = instance;
    // The update request is the created instance without these six fields; the rest goes back as
    // it came, so only the game arguments change.
    for (const char* key : {"playtimeSeconds", "lastPlayed", "createdAt", "modpackSource", "modpackProjectId",
                            "modpackVersionId"})
      update.erase(key);
    update["extraGameArgs"] = game_args;
    return call_ok("update_instance", {{"req", update}});
  }

  Reply launch(const std::string& id) {
    return shell_.call("launch_instance_by_id",
                       {{"instanceId", id}, {"installChannel", install_}, {"logChannel", log_}});
  }

  // Holds instance ids for launches by id and folder paths for direct launches. A failed command
  // reads as an empty list.
  std::vector<std::string> running() {
    auto reply = shell_.call("get_running_instances");
    return reply.ok ? json::parse(reply.body).get<std::vector<std::string>>() : std::vector<std::string>{};
  }

  std::vector<json> log_records() const {
    std::vector<json> out;
    for (const auto& r : shell_.channel_records(log_)) out.push_back(json::parse(r));
    return out;
  }

  // The log channel's records of one stream, in order.
  std::vector<json> of_stream(const std::string& source) const {
    std::vector<json> out;
    for (const auto& r : log_records())
      if (r["source"] == source) out.push_back(r);
    return out;
  }

  // The one game log of the instance folder.
  stdfs::path game_log(const std::string& name) const {
    std::vector<stdfs::path> logs;
    // The iterator throws if the folder does not exist, so a caller that may come before the first
    // log has to check for it.
    for (const auto& e : stdfs::directory_iterator(shell_.data_dir() / "instances" / name / "logs"))
      logs.push_back(e.path());
    // Each run writes a log of its own, so this helper suits only an instance that was launched
    // once. With no log at all the failure is recorded and the path is empty.
    EXPECT_EQ(logs.size(), 1u);
    return logs.empty() ? stdfs::path() : logs.front();
  }

  // Reads the arguments that the game stored in its folder, one on a line, and returns the line
  // after the flag. A flag that is absent or stands last gives an empty string.
  std::string argument_after(const std::string& name, const std::string& flag) const {
    auto args = file_lines(shell_.data_dir() / "instances" / name / "tiny-game-args.txt");
    auto it = std::find(args.begin(), args.end(), flag);
    return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
  }

  // The members are initialised in this order, and each step needs the ones before it: the options
  // of shell_ read through_bridge_ and the server's base URL, and the two channels are opened on
  // the finished shell.
  const bool through_bridge_;
  test::TestHttpServer server_;
  MicrosoftServices services_{server_};
  test::TestShell shell_{options(server_, through_bridge_)};
  test::GameMirror mirror_;
  const std::string install_ = shell_.open_channel();
  const std::string log_ = shell_.open_channel();
};

TEST_F(LaunchCommands, AGameRunsWithAFreshTokenAndItsEndIsCounted) {
  test::LogCapture logs;
  sign_in(0);  // the stored game token has expired
  const std::string expired = services_.last_game_token(kSteve);
  json instance = create("Main", {"--tinySleepMs", "1300"});
  const std::string id = instance["id"];

  const auto before = std::chrono::system_clock::now();
  Reply reply = launch(id);
  ASSERT_TRUE(reply.ok) << reply.body;
  // The reply is the id of the game's process.
  EXPECT_GT(json::parse(reply.body).get<long>(), 0);
  // Answered while the game still runs; listed from the start.
  EXPECT_EQ(running(), std::vector<std::string>{id});
  EXPECT_TRUE(shell_.events().empty());

  ASSERT_TRUE(shell_.wait_for_events(1, 20s));
  // By then the entry is gone and the play time is stored.
  EXPECT_TRUE(running().empty());
  json after = call_ok("get_instance", {{"id", id}});
  // The game sleeps for 1300 ms, so at least one whole second must be counted. The wide upper
  // limit leaves room for a slow start of Java.
  EXPECT_GE(after["playtimeSeconds"].get<int>(), 1);
  EXPECT_LE(after["playtimeSeconds"].get<int>(), 10);
  auto last = time::parse_rfc3339(after["lastPlayed"].get<std::string>());
  ASSERT_TRUE(last);
  EXPECT_GE(*last, before);
  // The stored time is in UTC, written with a numeric offset and not with a Z.
  EXPECT_THAT(after["lastPlayed"].get<std::string>(), EndsWith("+00:00"));
  EXPECT_EQ(shell_.events(), (std::vector<std::pair<std::string, std::string>>{{"instance-stopped", "\"" + id + "\""}}));

  // The token was refreshed before the start and reached the game on its command line.
  EXPECT_EQ(services_.refresh_grants(), 1);
  const std::string token = services_.last_game_token(kSteve);
  EXPECT_NE(token, expired);
  EXPECT_EQ(argument_after("Main", "--accessToken"), token);
  EXPECT_EQ(argument_after("Main", "--username"), "Steve");

  // Install progress on its channel; every output line on the log channel, in order per
  // stream, made valid UTF-8 and with the session masked.
  EXPECT_THAT(shell_.channel_records(install_), Contains(HasSubstr("\"status\":{\"status\":\"complete\"}")));
  // Five lines on stdout and one on stderr make six.
  ASSERT_TRUE(shell_.wait_for_records(log_, 6));
  const std::string session = "(Session ID is token:********:" + kSteve + ")";
  // Within the session line only the token is masked, and the account id stays readable. The bytes
  // EF BF BD are U+FFFD, the replacement character, which stands where the game wrote a byte that
  // is not valid UTF-8.
  EXPECT_THAT(of_stream("stdout"), ElementsAre(record("stdout", "Setting user: Steve"), record("stdout", session),
                                               record("stdout", "Grüße"), record("stdout", "bad \xEF\xBF\xBD byte"),
                                               record("stdout", "tiny game done")));
  EXPECT_THAT(of_stream("stderr"), ElementsAre(record("stderr", "tiny game on stderr")));
  // The same lines in the game log, with their streams' prefixes.
  EXPECT_THAT(game_log("Main").filename().string(), testing::MatchesRegex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.log)"));
  auto lines = file_lines(game_log("Main"));
  EXPECT_THAT(lines, Contains("[OUT] Setting user: Steve"));
  EXPECT_THAT(lines, Contains("[OUT] " + session));
  EXPECT_THAT(lines, Contains("[ERR] tiny game on stderr"));
  EXPECT_THAT(lines, Contains("[OUT] tiny game done"));
  // The same six lines again, so the log holds the game's output and nothing of the launcher's
  // own.
  EXPECT_EQ(lines.size(), 6u);

  // The token shows nowhere but on the game's command line.
  for (const auto& secret : services_.secrets()) {
    // Three places are searched for each secret: the launcher's captured log, the game log file
    // and the records sent to the front-end.
    EXPECT_FALSE(logs.contains(secret));
    EXPECT_THAT(fs::read_file(game_log("Main")), Not(HasSubstr(secret)));
    for (const auto& r : shell_.channel_records(log_)) EXPECT_THAT(r, Not(HasSubstr(secret)));
  }
  // Without this check the search above would also pass if the command line had never been logged.
  EXPECT_TRUE(logs.contains("********"));  // the command line was logged, masked
}

TEST_F(LaunchCommands, AKilledGameEndsTheSameWayAndASecondLaunchIsRefused) {
  sign_in();
  const std::string id = create("Waiting", {"--tinyMode", "wait"})["id"];
  ASSERT_TRUE(launch(id).ok);
  // Six records show that the game itself is up and has written its lines, not merely that a
  // process was started.
  ASSERT_TRUE(shell_.wait_for_records(log_, 6));
  EXPECT_EQ(running(), std::vector<std::string>{id});
  EXPECT_EQ(launch(id), Reply::error("Instance is already running"));
  // Not as a direct launch of its folder either.
  json request = {{"versionId", "1.20.1"}, {"versionName", "1.20.1"},
                  {"instanceDir", (shell_.data_dir() / "instances/Waiting/").string()},
                  {"minMemoryMb", 64},     {"maxMemoryMb", 256},       {"javaPathOverride", ""}};
  // The folder is given with a slash at its end and must still be recognised as that of the game
  // started by id.
  EXPECT_EQ(shell_.call("launch_instance", {{"request", request}, {"channel", log_}}),
            Reply::error("Instance is already running"));

  EXPECT_EQ(shell_.call("kill_instance_by_id", {{"instanceId", id}}), Reply::value("null"));
  ASSERT_TRUE(shell_.wait_for_events(1, 10s));
  // The event's payload is JSON text, so the id stands in quotes.
  EXPECT_EQ(shell_.events().front(), std::make_pair(std::string("instance-stopped"), "\"" + id + "\""));
  EXPECT_TRUE(running().empty());
  // A game that was killed counts as played, just like one that ended by itself.
  EXPECT_FALSE(call_ok("get_instance", {{"id", id}})["lastPlayed"].is_null());
  EXPECT_EQ(shell_.call("kill_instance_by_id", {{"instanceId", id}}), Reply::error("Instance is not running"));

  // It can be launched again once it has ended; the second run gets a log of its own.
  ASSERT_TRUE(launch(id).ok);
  EXPECT_EQ(running(), std::vector<std::string>{id});
  // Polls for at most 100 × 20 ms = 2 s and stops once both files are there. The first run's log
  // must neither be reused nor replaced.
  std::size_t logs = 0;
  for (int i = 0; i < 100 && logs < 2; ++i, std::this_thread::sleep_for(20ms))
    logs = std::distance(stdfs::directory_iterator(shell_.data_dir() / "instances/Waiting/logs"), {});
  // The second game is still waiting at this point; TearDown kills it.
  EXPECT_EQ(logs, 2u);
}

TEST_F(LaunchCommands, ADirectLaunchRunsAnInstalledVersionInItsFolder) {
  sign_in();
  const stdfs::path dir = shell_.data_dir() / "instances" / "Direct";
  json instance = create("Direct");
  // launch_instance is given a log channel but no install channel; the install is a command of its
  // own and comes first.
  ASSERT_TRUE(shell_
                  .call("install_minecraft_version",
                        {{"versionId", "1.20.1"}, {"instanceDir", dir.string()}, {"channel", install_}})
                  .ok);
  // The request below carries no game arguments, so the tiny game takes its mode from this file in
  // its folder. It must be there before the launch.
  fs::write_atomic(dir / "tiny-game.options", "tinyMode wait\n");
  json request = {{"versionId", "1.20.1"}, {"versionName", "Direct 1.20.1"}, {"instanceDir", dir.string()},
                  {"minMemoryMb", 64},     {"maxMemoryMb", 256},              {"javaPathOverride", ""}};
  Reply reply = shell_.call("launch_instance", {{"request", request}, {"channel", log_}});
  ASSERT_TRUE(reply.ok) << reply.body;
  ASSERT_TRUE(shell_.wait_for_records(log_, 6));
  // The game is told the versionName, while versionId selects the installed version.
  EXPECT_EQ(argument_after("Direct", "--version"), "Direct 1.20.1");
  EXPECT_EQ(running(), std::vector<std::string>{dir.string()});
  // The refusal works in this direction too: a folder started directly blocks a launch by the id
  // of its instance.
  EXPECT_EQ(launch(instance["id"]), Reply::error("Instance is already running"));
  EXPECT_EQ(shell_.call("kill_instance", {{"instanceDir", "/elsewhere"}}), Reply::error("Instance is not running"));

  // The list shows the folder without a slash at its end, yet the kill must find it when one is
  // given.
  EXPECT_EQ(shell_.call("kill_instance", {{"instanceDir", dir.string() + "/"}}), Reply::value("null"));
  for (int i = 0; i < 100 && !running().empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(running().empty());
  // No play time and no event for a direct launch.
  std::this_thread::sleep_for(100ms);
  // An event that must not come cannot be waited for; the pause before this line gives a late one
  // time to show up.
  EXPECT_TRUE(shell_.events().empty());
  json after = call_ok("get_instance", {{"id", instance["id"]}});
  EXPECT_EQ(after["playtimeSeconds"], 0);
  EXPECT_TRUE(after["lastPlayed"].is_null());
}

// The game's output straight to the test's channels, and by the desktop shell's road: a
// shell::Bridge and a page stand-in that holds every batch while the front-end is held.
class LaunchFlood : public LaunchCommands, public ::testing::WithParamInterface<bool> {
 protected:
  // GetParam is a static function in GoogleTest, so it can be called here although the
  // WithParamInterface base is built after LaunchCommands.
  LaunchFlood() : LaunchCommands(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(FrontEnds, LaunchFlood, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThroughTheBridge" : "Direct"; });

// Has two halves. First the front-end is held and the game must come to a stop with little of its
// output taken; then it is released and every line must arrive. The game has 220,000 lines of 120
// bytes to write, about 26.4 MB, far more than pipes and buffers can hide.
TEST_P(LaunchFlood, AFloodOfOutputLosesNoLineAndASlowFrontEndHoldsTheGameBack) {
  sign_in();
  constexpr int kOut = 200000, kErr = 20000, kBytes = 120;
  const std::string id =
      create("Flood", {"--tinyMode", "flood", "--tinyLines", std::to_string(kOut), "--tinyErrLines",
                       std::to_string(kErr), "--tinyLineBytes", std::to_string(kBytes)})["id"];
  // Done while the channels still flow, so that the launch below finds the version's files in
  // place.
  ASSERT_TRUE(shell_.call("install_minecraft_version",
                          {{"versionId", "1.20.1"},
                           {"instanceDir", (shell_.data_dir() / "instances/Flood").string()},
                           {"channel", install_}})
                  .ok);

  // Must come before the launch, or the first lines would get through and blur the count of what
  // is taken while the front-end stands still.
  shell_.hold_channels(true);
  Reply started = launch(id);
  ASSERT_TRUE(started.ok) << started.body;
  const long pid = json::parse(started.body).get<long>();
  // The front-end takes nothing: the readers wait (through the bridge, once the log
  // channel's bound is on its way to the page), the game's pipes fill, the game waits.
  const std::size_t on_the_way = through_bridge_ ? shell::ChannelLimits{}.records : 0;
  const stdfs::path logs = shell_.data_dir() / "instances/Flood/logs";
  std::size_t written = 0;
  // Samples the length of the game log every 50 ms and takes ten unchanged samples in a row as a
  // standstill, giving up after 400 × 50 ms = 20 s. Samples of 0, 40, 40 leave the counter at 0,
  // 0, 1: an empty log never counts, so a slow start of Java is not mistaken for a stalled game.
  for (int still = 0, i = 0; still < 10 && i < 400; ++i) {
    std::this_thread::sleep_for(50ms);
    // Both checks are needed before game_log, which throws on a missing folder and records a
    // failure for an empty one.
    std::size_t now = stdfs::exists(logs) && !stdfs::is_empty(logs) ? file_lines(game_log("Flood")).size() : 0;
    still = now == written && now > 0 ? still + 1 : 0;
    written = now;
  }
  // The log file may not run ahead of the channel. Fewer than 100 lines are allowed with the
  // test's own channels, and through the bridge its record limit comes on top.
  EXPECT_LT(written, on_the_way + 100);
  EXPECT_EQ(running(), std::vector<std::string>{id});
  // What the launcher has taken from the game (all it could buffer) is what the game's
  // writes have handed over: a pipe's worth and a little more, of the 26 MB it has to say.
  EXPECT_LT(bytes_written_by(pid), 2u * 1024 * 1024);

  shell_.hold_channels(false);
  ASSERT_TRUE(shell_.wait_for_events(1, 120s));
  // 200,000 + 20,000 flood lines and the six that the game writes in its other modes too: 220,006.
  const std::size_t total = kOut + kErr + 6;
  ASSERT_TRUE(shell_.wait_for_records(log_, total, 30s));
  // Every line once, in order within its stream (the streams interleave).
  auto expected = [&](const char* source, const char* name, int i) {
    std::string line = fmt::format("{} {:06} ", name, i);
    line.resize(kBytes, '.');
    return fmt::format(R"({{"source":"{}","line":"{}"}})", source, line);
  };
  int out = 0, err = 0;
  const auto records = shell_.channel_records(log_);
  for (const auto& r : records) {
    if (out < kOut && r == expected("stdout", "out", out)) {
      ++out;
    } else if (err < kErr && r == expected("stderr", "err", err)) {
      ++err;
    }
  }
  EXPECT_EQ(out, kOut);
  EXPECT_EQ(err, kErr);
  EXPECT_EQ(records.size(), total);
  auto lines = file_lines(game_log("Flood"));
  EXPECT_EQ(lines.size(), total);
  // Here only the number of lines with each prefix is checked; their order is proved on the
  // channel's records.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("[OUT] out ", 0) == 0; }), kOut);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("[ERR] err ", 0) == 0; }), kErr);
}

// The launches of the "Failing" instance fail one stage later each time: install, login, token
// refresh, search for Java. Each cause must be removed before the next can show, so the order of
// these blocks cannot be changed freely.
TEST_F(LaunchCommands, EachFailureHasItsText) {
  const std::string id = create("Failing")["id"];
  const std::string fabric = create("Fabric", {}, {{"loader", "fabric"}})["id"];
  // As part of a path this version would lead out of its folder; it has to be refused by its form,
  // before it is used in a request.
  const std::string quilt = create("Quilt", {}, {{"loader", "quilt"}, {"loaderVersion", "../0.19"}})["id"];

  // Refused before anything is fetched.
  server_.clear_log();
  EXPECT_EQ(launch(fabric), Reply::error("fabric instance has no loader_version set"));
  EXPECT_EQ(launch(quilt), Reply::error("Failed to install Quilt: Download failed: loader version is not a plain name: ../0.19"));
  EXPECT_EQ(launch("nope"), Reply::error("Instance nope not found"));
  // The server's log was cleared after the instances were created, so an empty one shows that
  // these three launches fetched nothing.
  EXPECT_TRUE(server_.requests().empty());

  // A file the mirror cannot give.
  server_.on(mirror_.client_path, test::Reply::status_only(404));
  EXPECT_EQ(launch(id), Reply::error("Failed to install 1.20.1: Download failed: 1 file(s) failed to download"));
  // Puts the client jar back in place of the 404, so that the next launch gets through the install
  // and reaches the account check.
  mirror_.serve_on(server_);

  EXPECT_EQ(launch(id), Reply::error("No active auth profile. Please log in first."));

  sign_in(0);
  // Set only after the sign-in, which must succeed; the expired token then makes the launch ask
  // for a refresh, and that is what gets refused.
  services_.fail(MicrosoftServices::kTokenPath, 400, R"({"error":"invalid_grant"})");
  Reply expired = launch(id);
  EXPECT_THAT(expired.body, AllOf(StartsWith("Session expired: Token refresh: "), EndsWith(". Please log in again.")));
  EXPECT_FALSE(expired.ok);
  services_.clear_failures();

  stdfs::remove(shell_.data_dir() / "java/system-jdk");
  // Removing the link left the JDK itself untouched, since remove does not follow symbolic links.
  // The refresh works again by now, so the launch gets as far as the search for Java.
  EXPECT_EQ(launch(id),
            Reply::error("No Java >= 17 found. Please download a suitable Java version via Manage Java."));

  // A Java program the system cannot start.
  const auto broken = test::write_script(shell_.data_dir() / "broken/bin/java", "");
  {
    // Truncating changes the content but keeps the file and its permissions. The interpreter named
    // in the first line does not exist, so the system reports "No such file" although the script
    // is there. The stream is closed at the end of the statement, before the launch.
    std::ofstream(broken, std::ios::trunc) << "#!/nonexistent/interpreter\n";
  }
  json with_java = create("Broken");
  json update = with_java;
  for (const char* key : {"playtimeSeconds", "lastPlayed", "createdAt", "modpackSource", "modpackProjectId",
                          "modpackVersionId"})
    update.erase(key);
  // An override takes the launch past the search for Java, which would still find nothing, and on
  // to starting the process.
  update["javaOverride"] = broken.string();
  call_ok("update_instance", {{"req", update}});
  EXPECT_EQ(launch(with_java["id"]), Reply::error("Failed to spawn Java: No such file or directory (os error 2)"));
  // Its log file goes with it; nothing is left running.
  EXPECT_TRUE(stdfs::is_empty(shell_.data_dir() / "instances/Broken/logs"));
  EXPECT_TRUE(running().empty());

  json request = {{"versionId", "1.20.1"}, {"versionName", "1.20.1"}, {"instanceDir", "/tmp/elsewhere"},
                  {"minMemoryMb", 64},     {"maxMemoryMb", 256},       {"javaPathOverride", ""}};
  EXPECT_EQ(shell_.call("launch_instance", {{"request", request}, {"channel", log_}}),
            Reply::error("Instance folder is outside the data directory: /tmp/elsewhere"));
  request["instanceDir"] = (shell_.data_dir() / "instances/Failing").string();
  request["versionId"] = "9.9";
  // The folder is a valid one now, so the unknown version is what the launch trips over.
  EXPECT_EQ(shell_.call("launch_instance", {{"request", request}, {"channel", log_}}),
            Reply::error("Version not found: 9.9"));
  EXPECT_EQ(shell_.call("kill_instance_by_id", {{"instanceId", id}}), Reply::error("Instance is not running"));
  EXPECT_TRUE(running().empty());

  for (const auto& secret : services_.secrets()) EXPECT_THAT(expired.body, Not(HasSubstr(secret)));
}

TEST_F(LaunchCommands, EachLoaderStartsTheGameThroughItsMainClass) {
  sign_in();
  const auto endpoints = core::http::Endpoints{}.at_origin(server_.base_url());
  const std::string maven = server_.url("/maven/");
  server_.on(std::string("/maven/") + test::kTinyLoaderPath, test::Reply::bytes(test::tiny_loader_jar()));
  struct Case {
    std::string name;
    std::string loader;
    std::string version;
    // Whether the game is expected to start by way of the loader's main class.
    bool through_loader;
  };
  const std::vector<Case> cases = {
      {"Fab", "fabric", "0.15.11", true},
      {"Quil", "quilt", "0.26.0", true},
      {"Forg", "forge", "1.20.1-47.2.0", true},
      {"Neo", "neoforge", "20.4.80", true},
      {"Capital", "Fabric", "0.15.11", false},  // names compare exactly: the plain game
  };
  std::size_t ended = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    // Gives no id for a name that is not a known loader; nothing is served for such a case, and
    // the launch must do without loader files.
    if (const auto id = core::loader::loader_version_id(c.loader, c.version, "1.20.1")) {
      if (c.loader == "fabric" || c.loader == "quilt") {
        const std::string& meta = c.loader == "fabric" ? endpoints.fabric_meta : endpoints.quilt_meta;
        const std::string url = core::loader::loader_profile_url(meta, "1.20.1", c.version);
        // The URL helpers return full addresses, but the server's routes are paths, so the length
        // of the base URL is cut off the front.
        server_.on(url.substr(server_.base_url().size()),
                   test::Reply::json(test::tiny_loader_profile(*id, "1.20.1", maven).dump()));
      } else {
        const std::string url = core::loader::forge_installer_url(endpoints, c.loader, c.version);
        test::serve_maven_file(server_, url.substr(server_.base_url().size()),
                               test::fake_installer_jar({.files = test::installed_loader_files(*id, "1.20.1", maven)}));
      }
    }
    const std::string id = create(c.name, {}, {{"loader", c.loader}, {"loaderVersion", c.version}})["id"];
    Reply reply = launch(id);
    ASSERT_TRUE(reply.ok) << reply.body;
    // Events add up over the loop, so the third case has to wait for three of them.
    ASSERT_TRUE(shell_.wait_for_events(++ended, 20s));
    const stdfs::path dir = shell_.data_dir() / "instances" / c.name;
    EXPECT_EQ(argument_after(c.name, "--username"), "Steve");
    // The tiny loader leaves this file in the instance folder, which tells a start through it from
    // a start of the plain game.
    EXPECT_EQ(stdfs::exists(dir / "tiny-loader.txt"), c.through_loader);
  }
}

TEST_F(LaunchCommands, ALaunchStillInstallingRefusesASecondOne) {
  sign_in();
  const std::string id = create("Slow")["id"];
  // The manifest waits until the test lets it go.
  std::promise<void> gate;
  // A shared_future can be copied into the handler and waited on more than once, should the
  // manifest be requested again.
  std::shared_future<void> open = gate.get_future().share();
  const std::string manifest = mirror_.files.at(mirror_.manifest_path);
  server_.on(mirror_.manifest_path, [open, manifest](const test::RecordedRequest&) {
    open.wait();
    return test::Reply::bytes(manifest);
  });
  auto first = shell_.start("launch_instance_by_id", {{"instanceId", id}, {"installChannel", install_},
                                                      {"logChannel", log_}});
  // Waits up to 500 × 10 ms = 5 s for the request to reach the server. Only then is the first
  // launch surely in the middle of its install; an earlier second launch might get in ahead of it.
  for (int i = 0; i < 500 && server_.count(mirror_.manifest_path) == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server_.count(mirror_.manifest_path), 1u);
  EXPECT_TRUE(running().empty());  // not listed while it installs
  // The text differs from that for a running game, because the instance is claimed before any
  // process exists.
  EXPECT_EQ(launch(id), Reply::error("Instance is already being launched"));
  // Deleting it meanwhile is refused as for a running game.
  EXPECT_FALSE(shell_.call("delete_instance", {{"id", id}}).ok);
  // Must come before the wait below: the first launch cannot answer until the manifest has been
  // served.
  gate.set_value();
  Reply reply = first.wait();
  EXPECT_TRUE(reply.ok) << reply.body;
  ASSERT_TRUE(shell_.wait_for_events(1, 20s));
}

}  // namespace
}  // namespace orv::app
