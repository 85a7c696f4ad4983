/*
 * Runs the updater commands through the plug-in host, from the release check to the swapped
 * install folder, with real files, a real signature and a server that answers over https. The
 * fixture lays out an install at 0.0.3 and a signed package of 0.1.0; each test then changes what
 * the server answers or how jobs are run, and sends commands by name. A check hands out a handle,
 * the rid, which the later download and install calls must carry. What a test sees is the reply,
 * the channel records, the version in the install folder and the number of files in the download
 * folder.
 */
#include "app/shell/updater_plugin.hpp"

#include "app/shell/bridge_fakes.hpp"
#include "app/shell/plugins.hpp"
#include "base/fs.hpp"
#include "support/minisign_key.hpp"
#include "support/release_package.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

namespace orv::app::shell {
namespace {

using nlohmann::json;
using test::Reply;
namespace stdfs = std::filesystem;


// Returns true for each record, so the sending side sees a channel that stays open. Text that is
// not JSON makes the parse throw, which keeps a malformed record from being stored.
class RecordingSink final : public ChannelSink {
 public:
  std::mutex mu;
  std::vector<json> records;
  bool send(std::string text) override {
    std::lock_guard lock(mu);
    records.push_back(json::parse(text));
    return true;
  }
};

// One call's answer, and the records of the channels it opened.
class Answer final : public CallResponder {
 public:
  // A promise takes one value: a second answer to the same call throws instead of replacing the
  // first. The future can be fetched only once as well.
  std::promise<app::Reply> reply;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  // Ids in the order they were asked for. All of them share the one sink, so records do not tell
  // which channel they came through.
  std::vector<std::uint32_t> opened;
  void answer(app::Reply r) override { reply.set_value(std::move(r)); }
  std::shared_ptr<ChannelSink> channel(std::uint32_t id) override {
    opened.push_back(id);
    return sink;
  }
};

// The updater plug-in behind the plug-in host, against a release server over https; its
// jobs run at once on the calling thread.
class UpdaterPluginTest : public ::testing::Test {
 protected:
  // The order matters here: the release folder must exist before it is packed, and the package
  // must be on disk before its bytes are read and its signature is made. The bytes served and the
  // bytes signed are therefore the same.
  UpdaterPluginTest() {
    bridge_->begin_page("p1");
    test::write_stand_in_install(install_, "0.0.3");
    test::write_stand_in_install(dir_ / "release" / "orvikan", "0.1.0");
    package_ = fs::read_file(test::pack_folder(dir_ / "release" / "orvikan", dir_ / "package.tar.gz"));
    server_.on("/orvikan-0.1.0.tar.gz", Reply::bytes(package_));
    publish("0.1.0", signer_.sign(dir_ / "package.tar.gz"));

    core::http::ClientSettings settings;
    // The server presents a certificate made for this test, which no ordinary trust store knows;
    // the client has to be given it for the https requests to succeed.
    settings.extra_ca_file = cert_.cert_file.string();
    core::update::UpdaterConfig config{.endpoints = {server_.url("/latest.json")},
                                       .pubkey = signer_.pubkey_setting(),
                                       .current_version = "0.0.3",
                                       .platform_key = "linux-x86_64"};
    // The run hook captures the fixture and looks up run_ for each job, so a test can replace run_
    // after the plug-in has been built.
    UpdaterServices services{.http = core::http::HttpClient(settings),
                             .download_folder = downloads_,
                             .install = {install_ / "orvikan"},
                             .run = [this](std::function<void()> job) { run_(std::move(job)); }};
    plugins_.set_updater(std::make_shared<UpdaterPlugin>(std::move(config), std::move(services)));
  }

  // Replaces the release document. The signature is passed on as given, so a test may publish one
  // that fits no package, as long as it does not download.
  void publish(const std::string& version, const std::string& signature) {
    server_.on("/latest.json",
               Reply::json(json{{"version", version},
                                {"notes", "Faster starts"},
                                {"pub_date", "2025-06-01T10:00:00Z"},
                                {"platforms",
                                 {{"linux-x86_64",
                                   {{"url", server_.url("/orvikan-0.1.0.tar.gz")}, {"signature", signature}}}}}}
                               .dump()));
  }

  // Returns the whole answer object rather than the reply, for tests that also look at the opened
  // channels or must not block on the call.
  std::shared_ptr<Answer> start(const std::string& command, const json& args = json::object()) {
    auto answer = std::make_shared<Answer>();
    plugins_.handle("plugin:updater|" + command, args, answer);
    return answer;
  }
  // Blocks until the reply is there, with no time limit.
  app::Reply call(const std::string& command, const json& args = json::object()) {
    return start(command, args)->reply.get_future().get();
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A reply without
  // a rid gives 0.
  std::uint32_t checked_rid() {
    auto reply = call("check");
    EXPECT_TRUE(reply.ok) << reply.body;
    return json::parse(reply.body).value("rid", 0u);
  }
  // Counts the entries of the download folder. A folder that does not exist yet counts as 0, since
  // iterating over it would throw.
  std::size_t downloads() const {
    std::error_code ec;
    return stdfs::exists(downloads_, ec) ? static_cast<std::size_t>(std::distance(
                                               stdfs::directory_iterator(downloads_), stdfs::directory_iterator()))
                                         : 0;
  }

  // Declaration order is part of the set-up: the certificate and the signing key are made inside
  // dir_, so it comes first. plugins_ refers to the desktop and the bridge and its jobs use run_,
  // so it comes last and is destroyed before them.
  test::TempDir dir_;
  test::TestCertificate cert_ = test::make_test_certificate(dir_.path());
  test::TestHttpServer server_{cert_};
  test::MinisignKey signer_{dir_.path()};
  stdfs::path install_ = dir_ / "apps" / "orvikan";
  stdfs::path downloads_ = dir_ / "data" / "tmp";
  std::string package_;
  std::function<void(std::function<void()>)> run_ = [](std::function<void()> job) { job(); };

  testing::FakeLink link_;
  std::shared_ptr<Bridge> bridge_ = std::make_shared<Bridge>(link_);
  testing::NoDesktop desktop_;
  PluginHost plugins_{desktop_, *bridge_, "main"};
};

// An equal version is no update, and neither is 0.0.3-beta, since a pre-release ranks below its
// release. The signature text used here was not made by the signer, yet the check still answers a
// descriptor: a check does not judge the package.
TEST_F(UpdaterPluginTest, CheckAnswersNullOrADescriptorWithItsHandle) {
  publish("0.0.3", "c2ln");
  EXPECT_EQ(call("check"), app::Reply::value("null"));
  publish("0.0.3-beta", "c2ln");
  EXPECT_EQ(call("check"), app::Reply::value("null"));

  publish("0.1.0", "c2ln");
  auto reply = call("check");
  ASSERT_TRUE(reply.ok) << reply.body;
  // The rid is 1 although two checks came before, so a check that answers null uses up no handle.
  EXPECT_EQ(json::parse(reply.body), (json{{"rid", 1},
                                           {"currentVersion", "0.0.3"},
                                           {"version", "0.1.0"},
                                           {"date", "2025-06-01T10:00:00Z"},
                                           {"body", "Faster starts"}}));
  EXPECT_EQ(json::parse(call("check").body)["rid"], 2);  // each check its own handle

  server_.on("/latest.json", Reply::text("down for maintenance", 503));
  EXPECT_EQ(call("check"), app::Reply::error("Could not fetch a valid release JSON from the remote"));
}

// The combined command leaves no package behind in the download folder.
TEST_F(UpdaterPluginTest, DownloadAndInstallSwapsTheInstallAndReportsTheDownload) {
  const auto rid = checked_rid();
  auto answer = start("download_and_install", {{"onEvent", "__CHANNEL__:7"}, {"rid", rid}});
  EXPECT_EQ(answer->reply.get_future().get(), app::Reply::value("null"));
  EXPECT_EQ(test::stand_in_version(install_ / "orvikan"), "0.1.0");
  EXPECT_EQ(downloads(), 0u);

  EXPECT_EQ(answer->opened, std::vector<std::uint32_t>{7});
  const auto& events = answer->sink->records;
  // At least Started, one Progress and Finished; how many chunks the body arrives in is not fixed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}));
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  std::size_t progress = 0;
  // Walks everything between the first and last record: with 5 records, i is 1, 2 and 3. The chunk
  // lengths must add up to the length announced in Started.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    progress += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(progress, package_.size());
}

TEST_F(UpdaterPluginTest, DownloadAndInstallAreTheTwoHalvesOnOneHandle) {
  const auto rid = checked_rid();
  EXPECT_EQ(call("install", {{"rid", rid}}), app::Reply::error("The update has not been downloaded"));
  EXPECT_EQ(call("download", {{"onEvent", "__CHANNEL__:1"}, {"rid", rid}}), app::Reply::value("null"));
  EXPECT_EQ(downloads(), 1u);  // the verified package waits for its install
  EXPECT_EQ(test::stand_in_version(install_ / "orvikan"), "0.0.3");
  EXPECT_EQ(call("install", {{"rid", rid}}), app::Reply::value("null"));
  EXPECT_EQ(test::stand_in_version(install_ / "orvikan"), "0.1.0");
  EXPECT_EQ(downloads(), 0u);
  // The handle is still known, otherwise the text would be the "not found" one, but the installed
  // package has been used up.
  EXPECT_EQ(call("install", {{"rid", rid}}), app::Reply::error("The update has not been downloaded"));
}

TEST_F(UpdaterPluginTest, BadCallsAndRefusedPackagesInstallNothing) {
  const auto rid = checked_rid();
  EXPECT_EQ(call("install", {{"rid", 99}}), app::Reply::error("Update handle 99 not found"));
  // rfind with position 0 tests for a prefix, so the rest of the message may vary.
  EXPECT_EQ(call("download", {{"onEvent", "__CHANNEL__:1"}}).body.rfind("invalid args `rid` for command `download`", 0),
            0u);
  EXPECT_EQ(call("download_and_install", {{"rid", rid}}).body.rfind("invalid args `onEvent`", 0), 0u);
  EXPECT_EQ(call("uninstall"), app::Reply::error("Command uninstall not found"));

  // Only the last byte is exchanged. The length stays the same, so a size comparison could not
  // catch it and the refusal has to come from the signature.
  server_.on("/orvikan-0.1.0.tar.gz", Reply::bytes(package_.substr(0, package_.size() - 1) + "x"));
  EXPECT_EQ(call("download_and_install", {{"onEvent", "__CHANNEL__:2"}, {"rid", rid}}),
            app::Reply::error("The update package does not match its signature"));
  EXPECT_EQ(test::stand_in_version(install_ / "orvikan"), "0.0.3");
  EXPECT_EQ(downloads(), 0u);
}

// Holds a download open in the middle of its request, so that a second call is certain to meet it
// still running.
TEST_F(UpdaterPluginTest, OneDownloadOrInstallAtATime) {
  const auto rid = checked_rid();
  // entered reports that the request has reached the server; release lets the server answer it.
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  server_.on("/orvikan-0.1.0.tar.gz", [&, released](const test::RecordedRequest&) {
    entered.set_value();
    released.wait();
    return Reply::bytes(package_);
  });
  std::thread first;
  // Moves the next job to its own thread; run inline, the download would block this thread before
  // it could release the server.
  run_ = [&first](std::function<void()> job) { first = std::thread(std::move(job)); };
  auto slow = start("download", {{"onEvent", "__CHANNEL__:1"}, {"rid", rid}});
  // Only now is the download known to be in progress. run_ goes back to inline afterwards, because
  // assigning a new thread to first while it is still joinable would end the process.
  entered.get_future().wait();
  run_ = [](std::function<void()> job) { job(); };
  EXPECT_EQ(call("install", {{"rid", rid}}), app::Reply::error("An update is already being downloaded or installed"));
  // Must come before the join, since the job cannot finish until the server answers.
  release.set_value();
  first.join();
  EXPECT_EQ(slow->reply.get_future().get(), app::Reply::value("null"));
  // The refused install has done no harm to the download: its package can still be installed.
  EXPECT_EQ(call("install", {{"rid", rid}}), app::Reply::value("null"));
}

}  // namespace
}  // namespace orv::app::shell
