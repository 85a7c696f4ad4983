// Launch benchmark: the time from the call of launch_instance_by_id to its answer, the
// game's process id, for a vanilla, a Fabric and a NeoForge instance whose files are all
// present: the install benchmark's 1.20.1-shaped mirror (install_mirror.hpp), with the
// tiny stand-in game (tests/data/launch/TinyGame.java, compiled with the machine's JDK)
// at the end of its 23 MB client jar, the machine's JDK in the data directory's java
// folder and a signed-in account whose token is good. The mirror also serves a Fabric
// launch profile and a NeoForge installer (the test stand-ins, whose main class is the
// tiny loader); the first launch of each instance installs them. Beside the launches, in
// the same run, the warm install of the game's files (install_version alone). Each run
// is a fresh process, as a player's first launch after starting the launcher is; the
// launches and the install take turns going first.
// Target: each launch takes no more than the warm install plus 50 ms.
//
//   bench_launch [runs]      (default 7, at least 5; medians are printed)

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "app/state.hpp"
#include "base/fs.hpp"
#include "base/time.hpp"
#include "child_run.hpp"
#include "core/instance/manage.hpp"
#include "db/database.hpp"
#include "db/queries/auth.hpp"
#include "core/loader/instance_install.hpp"
#include "core/loader/profile.hpp"
#include "core/loader/version_ids.hpp"
#include "install_mirror.hpp"
#include "platform/credential_store.hpp"
#include "records/json/write.hpp"
#include "support/java_runtime.hpp"
#include "support/loader_stand_ins.hpp"
#include "support/tiny_game.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

using orv::bench::checked;

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The benchmark's instances: name, loader, loader version.
struct BenchInstance {
  const char* name;
  const char* loader;
  const char* loader_version;
};
constexpr BenchInstance kInstances[] = {
    {"Bench", "vanilla", nullptr},
    {"Fabric", "fabric", "0.15.11"},
    {"NeoForge", "neoforge", "20.4.80"},
};
constexpr std::size_t kInstanceCount = std::size(kInstances);

struct Sample {
  double wall = 0;  // seconds
  long peak_kib = 0;
  long fetched = 0;
  char instance_ids[kInstanceCount][64] = {};  // made by the set-up
  bool ok = false;
  char error[200] = {};
};

template <class F>
Sample in_child(F body) {
  return orv::bench::in_child<Sample>(body, orv::bench::note_peak<Sample>);
}

// Plays the front-end: answers and events arrive here.
class Front final : public orv::app::CallResponder, public orv::app::AppHandle {
 public:
  class Sink final : public orv::app::ChannelSink {
   public:
    bool send(std::string) override { return true; }
  };

  void answer(orv::app::Reply reply) override {
    std::lock_guard lock(mu_);
    answered_at_ = Clock::now();
    reply_ = std::move(reply);
    cv_.notify_all();
  }
  std::shared_ptr<orv::app::ChannelSink> channel(std::uint32_t) override { return std::make_shared<Sink>(); }
  void emit(std::string_view, std::string) override {
    std::lock_guard lock(mu_);
    stopped_ = true;
    cv_.notify_all();
  }

  // The answer and when it came.
  std::pair<orv::app::Reply, Clock::time_point> wait_answer() {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 120s, [&] { return reply_.has_value(); })) throw std::runtime_error("no answer");
    return {*reply_, answered_at_};
  }
  void wait_stopped() {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 60s, [&] { return stopped_; })) throw std::runtime_error("the game did not end");
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<orv::app::Reply> reply_;
  Clock::time_point answered_at_;
  bool stopped_ = false;
};

std::shared_ptr<orv::app::AppState> open_state(const stdfs::path& data_dir, int port) {
  orv::platform::MemoryCredentialStore store;
  auto pool = orv::db::open_pool(data_dir / "orvik.db", store);
  orv::app::StateOptions options;
  options.endpoints = orv::core::http::Endpoints{}.at_origin(orv::bench::origin(port));
  return orv::app::AppState::create(std::move(pool), data_dir, options);
}

// The loaders' files on the mirror: the Fabric profile, the NeoForge installer with its
// SHA-1 and the tiny loader's jar, all naming the mirror's origin.
void add_loader_files(std::map<std::string, std::string>& files, const std::string& origin) {
  namespace loader = orv::core::loader;
  const auto endpoints = orv::core::http::Endpoints{}.at_origin(origin);
  const std::string maven = origin + "/maven/";
  files["/maven/" + std::string(orv::test::kTinyLoaderPath)] = orv::test::tiny_loader_jar();
  for (const auto& b : kInstances) {
    const std::string loader_name = b.loader;
    if (loader_name == "fabric" || loader_name == "quilt") {
      const std::string id = *loader::loader_version_id(loader_name, b.loader_version, "1.20.1");
      const std::string meta = loader_name == "fabric" ? endpoints.fabric_meta : endpoints.quilt_meta;
      files[loader::loader_profile_url(meta, "1.20.1", b.loader_version).substr(origin.size())] =
          orv::test::tiny_loader_profile(id, "1.20.1", maven).dump();
    } else if (loader_name == "forge" || loader_name == "neoforge") {
      const std::string id = *loader::loader_version_id(loader_name, b.loader_version, "1.20.1");
      const std::string jar =
          orv::test::fake_installer_jar({.files = orv::test::installed_loader_files(id, "1.20.1", maven)});
      const std::string path = loader::forge_installer_url(endpoints, loader_name, b.loader_version).substr(origin.size());
      files[path] = jar;
      files[path + ".sha1"] = orv::test::sha1_hex(jar);
    }
  }
}

// The instances, the account and the runtime; answers the instance ids.
std::vector<std::string> set_up(const stdfs::path& data_dir, int port) {
  orv::core::runtime::Runtime runtime;
  auto state = open_state(data_dir, port);
  orv::core::instance::InstanceContext ctx{*state->db, state->data_dir, state->running};
  std::vector<std::string> ids;
  for (const auto& b : kInstances) {
    orv::records::CreateInstanceRequest req{.name = b.name,
                                            .minecraft_version = "1.20.1",
                                            .loader = b.loader,
                                            .loader_version = b.loader_version ? std::optional<std::string>(b.loader_version)
                                                                               : std::nullopt,
                                            .memory_min_mb = 64,
                                            .memory_max_mb = 256,
                                            .icon = std::nullopt};
    ids.push_back(runtime.block_on(orv::core::instance::create_instance(ctx, req)).id);
  }

  orv::db::AuthProfileRow account;
  account.id = orv::records::Uuid::random_v4().to_string();
  account.username = "Bench";
  account.mc_uuid = "069a79f444e94726a5befca90e38aaf5";
  account.is_active = 1;
  account.expires_at = orv::time::format_rfc3339(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() + 24h));
  account.msa_refresh_token = "bench-refresh";
  account.mc_access_token = "bench-token";
  orv::db::db_insert_profile(*state->db, account);

  auto jdk = orv::test::system_jdk();
  if (!jdk) throw std::runtime_error("no JDK on this machine");
  stdfs::create_directories(data_dir / "java");
  stdfs::create_directory_symlink(*jdk, data_dir / "java/system-jdk");
  return ids;
}

// One launch in this process: the time from the call to the answer; the game is then
// left to end before the process does.
void launch_once(const stdfs::path& data_dir, const std::string& name, const std::string& id, int port, Sample& s) {
  orv::core::runtime::Runtime runtime;
  auto state = open_state(data_dir, port);
  orv::app::Dispatcher dispatcher(runtime, orv::app::command_table());
  auto front = std::make_shared<Front>();
  dispatcher.manage(state);
  dispatcher.set_app_handle(front);
  nlohmann::json args = {{"instanceId", id}, {"installChannel", "__CHANNEL__:1"}, {"logChannel", "__CHANNEL__:2"}};
  const auto start = Clock::now();
  orv::app::invoke(dispatcher, orv::app::Call{"launch_instance_by_id", std::move(args), front});
  auto [reply, at] = front->wait_answer();
  if (!reply.ok) throw std::runtime_error(reply.body);
  s.wall = std::chrono::duration<double>(at - start).count();
  front->wait_stopped();
  // The game ran to its end: its last line is in the newest game log.
  stdfs::path newest;
  for (const auto& e : stdfs::directory_iterator(data_dir / "instances" / name / "logs"))
    if (newest.empty() || e.path().filename() > newest.filename()) newest = e.path();
  if (newest.empty() || orv::fs::read_file(newest).find("[OUT] tiny game done\n") == std::string::npos)
    throw std::runtime_error("the game did not run to its end: " + newest.string());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  orv::test::TempDir scratch("orvikan-bench-launch");
  const stdfs::path data_dir = scratch / "data";
  const std::string id_version = "1.20.1";

  // The tiny game at the end of a client jar of the real one's size: the class path
  // reader finds it through the archive's directory at the end.
  const std::string& jar = orv::test::tiny_game_jar();
  auto plan = orv::bench::install_plan([&](orv::test::MirrorPlan& p) {
    p.client_jar = orv::test::made_bytes(7, p.client_size - jar.size()) + jar;
    p.logging = true;
    p.edit_version = [](nlohmann::json& v) { v["mainClass"] = orv::test::kTinyGameMainClass; };
  });
  // The stand-ins are compiled here, once, not in the mirror's process.
  orv::test::tiny_loader_jar();
  orv::test::fake_installer_jar({});
  orv::bench::MirrorProcess mirror = orv::bench::start_mirror(plan, add_loader_files);

  // Set up, then a first launch of each instance that installs everything.
  std::vector<std::string> ids;
  {
    Sample setup = checked(in_child([&](Sample& s) {
                             const auto made = set_up(data_dir, mirror.port);
                             for (std::size_t i = 0; i < kInstanceCount; ++i) {
                               std::snprintf(s.instance_ids[i], sizeof s.instance_ids[i], "%s", made[i].c_str());
                               launch_once(data_dir, kInstances[i].name, made[i], mirror.port, s);
                             }
                           }),
                           "set-up");
    for (const auto& made : setup.instance_ids) ids.emplace_back(made);
  }

  orv::bench::Row<Sample> warm{"warm install"};
  std::vector<orv::bench::Row<Sample>> launches;
  for (const auto& b : kInstances) launches.push_back({fmt::format("launch {}", b.loader)});
  for (int r = 0; r < runs; ++r) {
    auto run_warm = [&] {
      warm.samples.push_back(checked(in_child([&](Sample& s) {
                                       auto run = orv::bench::install_once(data_dir, data_dir / "instances/Bench",
                                                                           id_version, mirror.port);
                                       s.wall = run.wall;
                                       s.fetched = run.completed;
                                     }),
                                     "warm install"));
    };
    auto run_launch = [&] {
      for (std::size_t i = 0; i < kInstanceCount; ++i)
        launches[i].samples.push_back(checked(
            in_child([&](Sample& s) { launch_once(data_dir, kInstances[i].name, ids[i], mirror.port, s); }),
            "launch"));
    };
    if (r % 2 == 0) {
      run_warm();
      run_launch();
    } else {
      run_launch();
      run_warm();
    }
  }

  ::kill(mirror.pid, SIGTERM);
  ::waitpid(mirror.pid, nullptr, 0);

  fmt::print("version {}, everything present; {} runs each, medians\n", id_version, runs);
  fmt::print("{:<22} {:>8} {:>8} {:>9}   each run (s)\n", "", "wall s", "peak MiB", "fetched");
  std::vector<const orv::bench::Row<Sample>*> rows{&warm};
  for (const auto& row : launches) rows.push_back(&row);
  for (const auto* row : rows) {
    std::string each;
    for (const auto& s : row->samples) each += fmt::format(" {:.3f}", s.wall);
    fmt::print("{:<22} {:>8.3f} {:>8.1f} {:>9}  {}\n", row->name, row->wall(), row->peak_mib(),
               row->samples.back().fetched, each);
  }
  for (const auto& row : launches) {
    const double extra_ms = (row.wall() - warm.wall()) * 1000;
    fmt::print("{} - warm install: {:+.1f} ms (target at most +50 ms)\n", row.name, extra_ms);
  }
  return 0;
}
