/*
 * Runs whole installs against a local HTTP server that plays the game's download hosts, then looks
 * at three things: the files on disk, the requests the server logged and the progress records.
 * InstallTest builds a mirror, serves it and drives install_version to its end on its own runtime;
 * tests then override single answers, damage files or swap them for pipes before installing again.
 * The later tests concern timing: checks of files already on disk start early, and a failing
 * install must stop or await them and give its download permits back.
 */
#include "core/version/install.hpp"

#include "base/fs.hpp"
#include "core/download/digest.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/runtime.hpp"
#include "core/version/version_io.hpp"
#include "support/game_mirror.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace orv::core::version {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using records::DownloadProgress;
using records::DownloadState;
using test::GameMirror;
using test::MirrorPlan;
using test::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Passed explicitly, so the libraries and natives chosen do not depend on the machine that runs
// the tests.
const platform::OsInfo kLinux{"linux", "x86_64", "64"};

// The records a channel received through a forwarder, as a command sends them; complete
// once the forwarder let go of its sink. The sink shares the state, so it may outlive
// this object.
class Records {
 public:
  // Starts a forwarder that moves records from the queue into the shared state, and returns the
  // sending end for the install. Call it once per object: closed is set when the first forwarder
  // ends, and wait() would then return too early for a second one.
  download::ProgressSender sender(runtime::Runtime& rt) {
    auto state = state_;
    // Holds no object, just a deleter, which shared_ptr runs even for a null pointer once the last
    // copy is gone. The sink owns a copy, so closed becomes true when the forwarder destroys the
    // sink, after its last record.
    auto done = std::shared_ptr<void>(nullptr, [state](void*) {
      std::lock_guard lock(state->mu);
      state->closed = true;
      state->cv.notify_all();
    });
    auto queue = std::make_shared<download::ProgressQueue>(install_progress_queue);
    runtime::spawn_forwarder<DownloadProgress>(rt.executor(), queue, [state, done](DownloadProgress p) {
      std::lock_guard lock(state->mu);
      state->list.push_back(std::move(p));
    });
    return download::ProgressSender(std::move(queue));
  }
  // Blocks until the forwarder has let go, so the list is complete and no longer changes. It never
  // returns if sender() was not called.
  std::vector<DownloadProgress> wait() {
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return state_->closed; });
    return state_->list;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool closed = false;
    std::vector<DownloadProgress> list;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A set hides repeated records for one file, so a test that cares about repeats must compare the
// record count as well.
std::set<std::string> dests_with(const std::vector<DownloadProgress>& records, DownloadState state) {
  std::set<std::string> out;
  for (const auto& r : records)
    if (r.status.state == state) out.insert(r.dest.string());
  return out;
}

std::set<std::string> files_in(const stdfs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class InstallTest : public test::DataDirTest {
 protected:
  // Fills in a 1.12.2 version and a large asset list where the plan names none, then builds and
  // serves the mirror. The client and library sizes are set here whatever the plan says. Calling
  // serve_on again later puts back answers that a test has overridden.
  GameMirror build(MirrorPlan plan = {}) {
    if (plan.version.is_null()) plan.version = json::parse(test::test_data("mojang/versions/1.12.2.json"));
    if (plan.assets.empty()) plan.assets = test::asset_sizes(3000, 16, 2048, 7);
    plan.client_size = 48 * 1024;
    plan.max_library_size = 2048;
    GameMirror m = test::build_mirror(server_.base_url(), plan);
    m.serve_on(server_);
    return m;
  }

  InstallServices services(platform::OsInfo os = kLinux) {
    return {http_, downloader_, http::Endpoints{}.at_origin(server_.base_url()), std::move(os)};
  }

  // The version file's compact JSON, as the install command answers it.
  std::string install(const std::string& id, Records& records, platform::OsInfo os = kLinux) {
    return version_json_to_string(
        rt_.block_on(install_version(data_dir(), instance(), id, services(std::move(os)), records.sender(rt_))));
  }
  std::string install(const std::string& id, platform::OsInfo os = kLinux) {
    Records records;
    return install(id, records, std::move(os));
  }
  // Gives the failure's text, or an empty string when the install succeeds. The temporary Records
  // may die before its forwarder does, because the sink keeps the state alive.
  std::string install_error(const std::string& id) {
    try {
      rt_.block_on(install_version(data_dir(), instance(), id, services(), Records().sender(rt_)));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  stdfs::path instance() const { return data_dir() / "instances/Mine"; }
  stdfs::path installed(const GameMirror& m, const std::string& server_path) const {
    return data_dir() / m.installed_path(server_path);
  }
  // Requests other than the manifest's.
  std::set<std::string> payload_requests(const GameMirror& m) const {
    std::set<std::string> out;
    for (const auto& r : server_.requests())
      if (r.path != m.manifest_path) out.insert(r.path);
    return out;
  }

  test::TestHttpServer server_;
  http::HttpClient http_;
  download::Downloader downloader_ = std::make_shared<download::DownloadManager>(http_);
  // Members are destroyed in reverse order, so the runtime goes first, ahead of the downloader,
  // client and server its tasks use. downloader_ is built from http_ and has to follow it.
  runtime::Runtime rt_{{.workers = 4, .blocking_threads = 16}};
};

TEST_F(InstallTest, InstallsEveryFileThenReusesThemAndRepairsDamage) {
  GameMirror m = build();
  Records first;
  const std::string answer = install(m.version_id, first);
  EXPECT_EQ(answer, version_json_to_string(parse_version_json(m.files.at(m.version_path))));

  // Every payload is in place; the macOS-only libraries and the server jar were never asked for.
  std::set<std::string> expected_dests;
  for (const auto& path : m.payload_paths()) {
    // Libraries for other systems are on the mirror too. They must not be requested, and they stay
    // out of the set that the progress records are compared with.
    if (path.find("2.9.2-nightly") != std::string::npos || path.find("java-objc-bridge") != std::string::npos ||
        path.find("natives-osx") != std::string::npos || path.find("natives-windows") != std::string::npos) {
      EXPECT_EQ(server_.count(path), 0u) << path;
      continue;
    }
    expected_dests.insert(installed(m, path).string());
    ASSERT_EQ(fs::read_file(installed(m, path)), m.files.at(path)) << path;
  }
  EXPECT_EQ(fs::read_file(data_dir() / "versions/1.12.2/1.12.2.json"), m.files.at(m.version_path));
  EXPECT_EQ(fs::read_file(installed(m, m.index_path)), m.files.at(m.index_path));
  EXPECT_EQ(fs::read_file(data_dir() / "versions/version_manifest_v2.json"), m.files.at(m.manifest_path));
  EXPECT_EQ(files_in(instance() / "natives"),
            (std::set<std::string>{"liblwjgl-platform64.so", "libjinput-platform64.so", "libtext2speech64.so"}));

  // Each file reported its completion on the channel.
  auto records = first.wait();
  EXPECT_EQ(dests_with(records, DownloadState::complete), expected_dests);
  EXPECT_GT(expected_dests.size(), 3000u);

  // A second install asks for the manifest only and reports every file as skipped, once.
  server_.clear_log();
  Records second;
  EXPECT_EQ(install(m.version_id, second), answer);
  EXPECT_EQ(server_.requests().size(), 1u);
  const auto second_records = second.wait();
  EXPECT_EQ(dests_with(second_records, DownloadState::skipped), expected_dests);
  // The sets above would match even if a file were reported twice; equal counts rule that out.
  EXPECT_EQ(second_records.size(), expected_dests.size());

  // Damaged copies are fetched again, and only they.
  const std::string object = m.object_paths[17];
  const std::string gone = m.object_paths[99];
  const std::string library = m.library_paths[2];
  // Changes one bit in the middle byte and keeps the length, so a comparison of sizes cannot
  // notice the damage and the digest has to. The file must not be empty.
  auto flip = [](const stdfs::path& p) {
    std::string bytes = fs::read_file(p);
    bytes[bytes.size() / 2] ^= 0x20;
    fs::write_atomic(p, bytes);
  };
  flip(installed(m, m.client_path));
  flip(installed(m, object));
  flip(installed(m, library));
  flip(data_dir() / "versions/1.12.2/1.12.2.json");
  stdfs::remove(installed(m, gone));
  stdfs::remove_all(instance() / "natives");
  server_.clear_log();
  EXPECT_EQ(install(m.version_id), answer);
  // The asset index is undamaged and therefore absent from this set, as are the thousands of
  // intact objects.
  EXPECT_EQ(payload_requests(m), (std::set<std::string>{m.version_path, m.client_path, object, gone, library}));
  for (const auto& p : {m.client_path, object, gone, library})
    EXPECT_EQ(fs::read_file(installed(m, p)), m.files.at(p)) << p;
  EXPECT_EQ(fs::read_file(data_dir() / "versions/1.12.2/1.12.2.json"), m.files.at(m.version_path));
  EXPECT_EQ(files_in(instance() / "natives").size(), 3u);
}

TEST_F(InstallTest, WindowsGetsItsOwnNatives) {
  GameMirror m = build();
  install(m.version_id, platform::windows_x64());
  EXPECT_EQ(files_in(instance() / "natives"),
            (std::set<std::string>{"lwjgl-platform64.dll", "jinput-platform64.dll", "text2speech64.dll"}));
}

TEST_F(InstallTest, AModernVersionListsNativesAsPlainLibraries) {
  GameMirror m = build({.version = json::parse(test::test_data("mojang/versions/1.20.1.json")),
                        .assets = test::asset_sizes(50, 16, 512, 3)});
  install(m.version_id);
  std::size_t linux_natives = 0;
  for (const auto& lib : m.version["libraries"]) {
    std::string name = lib["name"];
    if (name.find("natives-linux") != std::string::npos) {
      ++linux_natives;
      EXPECT_TRUE(stdfs::exists(data_dir() / "libraries" / lib["downloads"]["artifact"]["path"].get<std::string>()));
    }
  }
  // Without this, the loop would also pass if the version listed no Linux natives at all.
  EXPECT_GT(linux_natives, 0u);
  EXPECT_FALSE(stdfs::exists(instance() / "natives"));  // no native archive to unpack
}

TEST_F(InstallTest, ServedFilesWhoseDigestDiffersAreRefusedAndNotWritten) {
  GameMirror m = build();
  std::string tampered = m.files.at(m.version_path);
  // A space before the last character leaves the JSON valid, so nothing but the digest can give
  // the change away.
  tampered.insert(tampered.size() - 1, " ");
  server_.on(m.version_path, Reply::bytes(tampered));
  const auto path = data_dir() / "versions/1.12.2/1.12.2.json";
  const std::string expected = json::parse(m.files.at(m.manifest_path))["versions"][0]["sha1"];
  EXPECT_EQ(install_error(m.version_id), "Checksum mismatch for " + path.string() + ": expected " + expected +
                                             ", got " + test::sha1_hex(tampered));
  EXPECT_FALSE(stdfs::exists(path));

  m.serve_on(server_);
  std::string index = m.files.at(m.index_path);
  server_.on(m.index_path, Reply::bytes(index + "\n"));
  EXPECT_THAT(install_error(m.version_id), StartsWith("Checksum mismatch for " + installed(m, m.index_path).string()));
  EXPECT_FALSE(stdfs::exists(installed(m, m.index_path)));
  // The log has not been cleared in this test, so neither of the two failed installs got as far as
  // asking for the client jar.
  EXPECT_TRUE(payload_requests(m).count(m.client_path) == 0);
}

TEST_F(InstallTest, HostileNamesAreRefusedBeforeAnythingIsWrittenAtThem) {
  struct Case {
    // The offending value itself, which is planted in the version file or index and must also
    // appear in the error message.
    std::string what;
    std::function<void(json&)> edit_version;
    std::function<void(json&)> edit_index;
    // The id asked for. In the row that plants ../escape as the version file's own id, the request
    // is still for 1.12.2, so the refusal concerns the id inside the file and not the lookup in
    // the manifest.
    std::string id = "1.12.2";
  };
  const std::vector<Case> cases = {
      {"../../../evil.jar", [](json& v) { v["libraries"][0]["downloads"]["artifact"]["path"] = "../../../evil.jar"; }, {}},
      {"/etc/evil.jar", [](json& v) { v["libraries"][1]["downloads"]["artifact"]["path"] = "/etc/evil.jar"; }, {}},
      {"..\\..\\evil.dll",
       [](json& v) {
         for (auto& lib : v["libraries"])
           if (lib["downloads"].contains("classifiers") && lib["downloads"]["classifiers"].contains("natives-linux"))
             lib["downloads"]["classifiers"]["natives-linux"]["path"] = "..\\..\\evil.dll";
       },
       {}},
      {"../../../../tmp/x", {}, [](json& i) { i["objects"]["evil"] = {{"hash", "../../../../tmp/x"}, {"size", 1}}; }},
      {"ABCDEF", {}, [](json& i) { i["objects"]["evil"] = {{"hash", "ABCDEF"}, {"size", 1}}; }},
      {"../../escape", [](json& v) { v["assetIndex"]["id"] = "../../escape"; }, {}},
      {"../escape", [](json& v) { v["id"] = "../escape"; }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from an empty folder and log, since the checks below say that things do not
    // exist or were not requested, and leftovers of an earlier row would spoil them.
    stdfs::remove_all(data_dir());
    stdfs::create_directories(data_dir());
    server_.clear_log();
    GameMirror m = build({.edit_version = c.edit_version, .edit_index = c.edit_index});
    EXPECT_THAT(install_error(c.id), HasSubstr(c.what));
    // Not even the harmless files may be requested: one bad name stops the install before the
    // first payload download.
    for (const auto& path : m.payload_paths()) EXPECT_EQ(server_.count(path), 0u) << path;
    EXPECT_FALSE(stdfs::exists(data_dir() / "libraries"));
    EXPECT_FALSE(stdfs::exists(data_dir() / "assets/objects"));
    EXPECT_FALSE(stdfs::exists(instance()));
    EXPECT_FALSE(stdfs::exists(data_dir().parent_path() / "evil.jar"));
  }

  // A manifest entry whose id would leave the versions folder.
  server_.clear_log();
  GameMirror m = build({.version = [] {
    auto v = json::parse(test::test_data("mojang/versions/1.12.2.json"));
    v["id"] = "../../evil";
    return v;
  }()});
  EXPECT_EQ(install_error("../../evil"), "Version not found: ../../evil");
  EXPECT_TRUE(payload_requests(m).empty());
}

// The skip tests of the files the copy on disk names start before the manifest arrives;
// an install that then fails stops them, even before they were handed over to it. Here
// each of those files is a pipe, whose test waits in open() until the test lets it go.
TEST_F(InstallTest, AFailedInstallStopsTheSkipTestsItStartedEarly) {
  GameMirror m = build();
  install(m.version_id);
  std::vector<stdfs::path> pipes;
  for (const auto& path : m.library_paths) {
    const stdfs::path file = installed(m, path);
    if (!stdfs::exists(file)) continue;  // another system's
    // mkfifo fails when the path already exists, so the installed file has to go first.
    stdfs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    pipes.push_back(file);
  }
  // At most permit_count tests can be waiting in open() at once. With more than twice as many
  // pipes, the later limit on released pipes tells stopped tests apart from tests that simply ran
  // through.
  ASSERT_GT(pipes.size(), 2 * download::DownloadManager::permit_count);

  server_.on(m.manifest_path, Reply::status_only(404));
  auto error = std::async(std::launch::async, [&] { return install_error(m.version_id); });
  // Let each test that opened its pipe go on (the install waits for them); stopped tests
  // open no more.
  std::set<stdfs::path> released;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto quiet_since = std::chrono::steady_clock::now();
  while (released.size() < pipes.size() && std::chrono::steady_clock::now() < deadline) {
    for (const auto& pipe : pipes) {
      if (released.count(pipe)) continue;
      // A non-blocking open for writing succeeds only if a reader has the pipe open or waits to
      // open it. Success therefore means that a skip test has reached this pipe, and it also wakes
      // that test; the close that follows gives it the end of the file.
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails while nobody reads
      if (fd < 0) continue;
      ::close(fd);
      released.insert(pipe);
      quiet_since = std::chrono::steady_clock::now();
    }
    // Leaves the loop once the install has returned, all permits are back and no pipe has found a
    // reader for 300 ms. The pause gives a test that was wrongly left running time to reach
    // another pipe.
    if (error.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
        downloader_->permits().available() == download::DownloadManager::permit_count &&
        std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(300))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_THAT(error.get(), StartsWith("Download failed: manifest: HTTP status client error (404"));
  // Tests already waiting in open() when the install failed may finish, one per permit at most. A
  // higher count would mean that new ones were started afterwards.
  EXPECT_LE(released.size(), download::DownloadManager::permit_count);
  EXPECT_EQ(downloader_->permits().available(), download::DownloadManager::permit_count);
}

// A manifest (or version file, or index) far larger than any real one is refused before it
// is held or written.
TEST_F(InstallTest, AnOversizedManifestIsRefusedAndNotWritten) {
  GameMirror m = build();
  std::string manifest = m.files.at(m.manifest_path);
  // The 70,000 spaces go in front of the last character, so the manifest stays valid JSON and is
  // refused for its size alone, being over the 65,536 bytes allowed below.
  manifest.insert(manifest.size() - 1, std::string(70'000, ' '));
  server_.on(m.manifest_path, Reply::json(manifest));
  http::ClientSettings settings;
  settings.max_body_bytes = 64 * 1024;
  http_ = http::HttpClient(settings);
  EXPECT_EQ(install_error(m.version_id), "Download failed: manifest: answer larger than 65536 bytes for url (" +
                                             server_.url(m.manifest_path) + ")");
  EXPECT_FALSE(stdfs::exists(data_dir() / "versions/version_manifest_v2.json"));
}

// A native archive whose library names no address is not fetched; when it is not on disk
// the natives step passes it by.
TEST_F(InstallTest, ANativeArchiveWithoutAnAddressIsPassedByWhenMissing) {
  GameMirror m = build({.edit_version = [](json& v) {
    for (auto& lib : v["libraries"])
      if (lib["name"].get<std::string>().find("text2speech") != std::string::npos &&
          lib["downloads"].contains("classifiers") && lib["downloads"]["classifiers"].contains("natives-linux"))
        lib["downloads"]["classifiers"]["natives-linux"]["url"] = "";
  }});
  install(m.version_id);
  EXPECT_EQ(files_in(instance() / "natives"),
            (std::set<std::string>{"liblwjgl-platform64.so", "libjinput-platform64.so"}));
}

TEST_F(InstallTest, Failures) {
  GameMirror m = build();

  EXPECT_EQ(install_error("1.12.3"), "Version not found: 1.12.3");
  // The manifest is saved before the id is looked up in it, so it stays on disk even though the
  // version is unknown.
  EXPECT_TRUE(stdfs::exists(data_dir() / "versions/version_manifest_v2.json"));
  EXPECT_TRUE(payload_requests(m).empty());

  server_.on(m.index_path, Reply::status_only(404));
  EXPECT_EQ(install_error(m.version_id), "Download failed: asset index: HTTP status client error (404 Not Found) for url (" +
                                             server_.url(m.index_path) + ")");
  m.serve_on(server_);

  // One failing object must not end the batch: both failures have to be counted in the message and
  // reported on the channel. The records live outside the try block so that they can be read after
  // the throw.
  server_.on(m.object_paths[5], Reply::status_only(500));
  server_.on(m.object_paths[6], Reply::status_only(404));
  Records records;
  std::string error;
  try {
    install(m.version_id, records);
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Download failed: 2 file(s) failed to download");
  EXPECT_EQ(dests_with(records.wait(), DownloadState::failed),
            (std::set<std::string>{installed(m, m.object_paths[5]).string(), installed(m, m.object_paths[6]).string()}));
  EXPECT_FALSE(stdfs::exists(instance() / "natives"));  // no natives after a failed batch
  m.serve_on(server_);

  // A version file that is not JSON but has the digest the manifest names stays on disk.
  json manifest = json::parse(m.files.at(m.manifest_path));
  // The digest matches the broken text, so the download passes its check and is written; the
  // failure comes later, from parsing. The valid copy left by the earlier installs no longer
  // matches this digest and is fetched anew.
  manifest["versions"][0]["sha1"] = test::sha1_hex("{not json");
  server_.on(m.manifest_path, Reply::json(manifest.dump()));
  server_.on(m.version_path, Reply::bytes("{not json"));
  EXPECT_THAT(install_error(m.version_id), StartsWith("JSON error: "));
  EXPECT_EQ(fs::read_file(data_dir() / "versions/1.12.2/1.12.2.json"), "{not json");
}

// Whether a thread of this process waits in open() for the other end of a pipe.
bool a_thread_waits_at_a_pipe() {
  // Linux lists each thread of the process here, and its wchan file names the kernel function the
  // thread sleeps in. wait_for_partner is where opening a pipe waits for the other end, so the
  // check depends on the kernel exposing that name.
  for (const auto& task : stdfs::directory_iterator("/proc/self/task")) {
    std::string wchan;
    try {
      wchan = fs::read_file(task.path() / "wchan");
    } catch (const Error&) {
      continue;  // the thread has ended
    }
    if (wchan == "wait_for_partner") return true;
  }
  return false;
}

bool until_a_thread_waits_at_a_pipe() {
  // Gives up after 4000 tries 5 ms apart, which is at least 20 seconds.
  for (int i = 0; i < 4000; ++i) {
    if (a_thread_waits_at_a_pipe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A failed install returns only once the tests of the copies on disk under way have
// ended. Here the client jar is a pipe, so its test waits in open() until the test
// below opens the other end, and the version file, answered only once it waits, is
// not JSON.
TEST_F(InstallTest, AFailedInstallReturnsOnceTheTestsUnderWayHaveEnded) {
  GameMirror m = build();
  // The intact copy tells the install which files to test early, the client jar among them. The
  // manifest below names another digest, so the version file is still requested and the install
  // can fail on the answer.
  fs::write_atomic(data_dir() / "versions/1.12.2/1.12.2.json", m.files.at(m.version_path));
  const stdfs::path jar = installed(m, m.client_path);
  ASSERT_EQ(::mkfifo(jar.c_str(), 0600), 0);
  json manifest = json::parse(m.files.at(m.manifest_path));
  manifest["versions"][0]["sha1"] = test::sha1_hex("{not json");
  server_.on(m.manifest_path, Reply::json(manifest.dump()));
  // Holds the bad answer back until a test is stuck at the pipe. Otherwise the install could fail
  // before any test was under way, and there would be nothing to wait for.
  server_.on(m.version_path, [](const test::RecordedRequest&) {
    until_a_thread_waits_at_a_pipe();
    return Reply::bytes("{not json");
  });

  auto error = std::async(std::launch::async, [&] { return install_error(m.version_id); });
  ASSERT_TRUE(until_a_thread_waits_at_a_pipe());
  while (server_.count(m.version_path) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The bad answer is on its way, but the jar's test is still stuck, so the install must not have
  // returned.
  EXPECT_EQ(error.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  const int writer = ::open(jar.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // lets the test go on
  ASSERT_GE(writer, 0);
  ::close(writer);
  EXPECT_THAT(error.get(), StartsWith("JSON error: "));
}

// Tests waiting for a download permit when the install fails give up waiting: every
// permit given back afterwards is free again, none passes to a stopped test.
TEST_F(InstallTest, AFailedInstallLeavesNoTestWaitingForAPermit) {
  GameMirror m = build();
  fs::write_atomic(data_dir() / "versions/1.12.2/1.12.2.json", m.files.at(m.version_path));
  json manifest = json::parse(m.files.at(m.manifest_path));
  manifest["versions"][0]["sha1"] = test::sha1_hex("{not json");
  server_.on(m.manifest_path, Reply::json(manifest.dump()));
  server_.on(m.version_path, Reply::bytes("{not json"));

  // With every permit taken here, the early tests can only queue for one. The JSON error must be
  // reached all the same, so the manifest and version file have to be fetched without a permit
  // from this pool.
  std::vector<runtime::Semaphore::Permit> held;
  while (auto permit = downloader_->permits().try_acquire()) held.push_back(std::move(*permit));
  ASSERT_EQ(held.size(), download::DownloadManager::permit_count);
  auto error = std::async(std::launch::async, [&] { return install_error(m.version_id); });
  const bool returned = error.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Released before error.get(), so that an install which does wait for a permit can finish and
  // the test reports a failure instead of hanging.
  held.clear();
  EXPECT_TRUE(returned) << "the failed install waited for a permit";
  EXPECT_THAT(error.get(), StartsWith("JSON error: "));
  if (returned) EXPECT_EQ(downloader_->permits().available(), download::DownloadManager::permit_count);
}

}  // namespace
}  // namespace orv::core::version
