#include "app/shell/updater_plugin.hpp"

#include "app/args.hpp"
#include "app/shell/plugin_args.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "platform/os_info.hpp"

#include <asio/post.hpp>

#include <deque>
#include <limits>
#include <mutex>
#include <optional>

namespace orv::app::shell {

namespace {

constexpr std::string_view log_target = "orvik_vamon_lib::updater";
constexpr std::size_t progress_step = 256 * 1024;  // bytes per Progress event at most

using core::update::Update;
using core::update::VerifiedPackage;

// One checked release and, once downloaded, its verified package.
struct Handle {
  std::uint32_t rid = 0;
  Update update;
  std::optional<VerifiedPackage> package;
};

nlohmann::json descriptor(const Handle& handle) {
  auto optional = [](const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
  return {{"rid", handle.rid},
          {"currentVersion", handle.update.current_version},
          {"version", handle.update.version},
          {"date", optional(handle.update.date)},
          {"body", optional(handle.update.body)}};
}

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The download's events on the call's channel, the progress gathered into steps.
class EventSender {
 public:
  explicit EventSender(std::shared_ptr<ChannelSink> sink) : sink_(std::move(sink)) {}

  core::update::DownloadEvents events() {
    core::update::DownloadEvents e;
    e.started = [this](std::optional<std::uint64_t> length) {
      send({{"event", "Started"}, {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json()}}}});
    };
    e.progress = [this](std::size_t n) {
      pending_ += n;
      if (pending_ >= progress_step) flush();
    };
    e.finished = [this] {
      flush();
      send({{"event", "Finished"}});
    };
    return e;
  }

 private:
  void flush() {
    if (pending_ == 0) return;
    send({{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }
  void send(const nlohmann::json& event) {
    if (sink_) sink_->send(json_text(event));
  }

  std::shared_ptr<ChannelSink> sink_;
  std::size_t pending_ = 0;
};

}  // namespace

struct UpdaterPlugin::State {
  core::update::UpdaterConfig config;
  UpdaterServices services;

  std::mutex mu;
  std::deque<std::shared_ptr<Handle>> handles;  // oldest first
  std::uint32_t next_rid = 1;
  bool busy = false;  // a download or install runs

  std::shared_ptr<Handle> add(Update update) {
    auto handle = std::make_shared<Handle>();
    handle->update = std::move(update);
    std::lock_guard lock(mu);
    handle->rid = next_rid++;
    handles.push_back(handle);
    // Dropping an old handle removes its downloaded package (once no job holds it).
    if (handles.size() > kept_handles) handles.pop_front();
    return handle;
  }

  std::shared_ptr<Handle> find(std::uint32_t rid) {
    std::lock_guard lock(mu);
    for (const auto& h : handles)
      if (h->rid == rid) return h;
    throw Error("Update handle " + std::to_string(rid) + " not found");
  }

  // One download or install at a time; the guard lets go when the job ends.
  struct Turn {
    State* state;
    ~Turn() {
      std::lock_guard lock(state->mu);
      state->busy = false;
    }
  };
  Turn take_turn() {
    std::lock_guard lock(mu);
    if (busy) throw Error("An update is already being downloaded or installed");
    busy = true;
    return Turn{this};
  }

  void download(Handle& handle, const std::shared_ptr<ChannelSink>& sink) {
    handle.package.reset();  // a second download replaces the first
    EventSender sender(sink);
    handle.package.emplace(core::update::download_package(services.http, config, handle.update,
                                                          services.download_folder, sender.events()));
  }

  void install(Handle& handle) {
    if (!handle.package) throw Error("The update has not been downloaded");
    core::update::install_package(*handle.package, services.install);
    handle.package.reset();
    log::info(log_target, "update {} installed; it runs after a restart", handle.update.version);
  }
};

UpdaterPlugin::UpdaterPlugin(core::update::UpdaterConfig config, UpdaterServices services)
    : state_(std::make_shared<State>()) {
  state_->config = std::move(config);
  state_->services = std::move(services);
}

UpdaterPlugin::~UpdaterPlugin() = default;

void UpdaterPlugin::handle(std::string_view command, const nlohmann::json& raw,
                           const std::shared_ptr<CallResponder>& responder) {
  PluginArgs args(command, raw);
  std::function<Reply()> job;
  if (command == "check") {
    job = [state = state_] {
      auto update = core::update::check_for_update(state->services.http, state->config);
      if (!update) return Reply::value("null");
      return Reply::value(json_text(descriptor(*state->add(std::move(*update)))));
    };
  } else if (command == "download" || command == "install" || command == "download_and_install") {
    constexpr auto max_rid = std::numeric_limits<std::uint32_t>::max();
    if (!args.find("rid")) args.fail("rid", missing_key_reason(command, "rid"));
    auto handle = state_->find(static_cast<std::uint32_t>(args.integer("rid", 0, 0, max_rid)));
    std::shared_ptr<ChannelSink> sink;
    if (command != "install") {
      auto ref = args.text("onEvent");
      auto id = ref ? parse_channel_ref(*ref) : std::nullopt;
      if (!id) args.fail("onEvent", invalid_channel_reason(ref.value_or("")));
      sink = responder->channel(*id);
    }
    const bool download = command != "install", install = command != "download";
    job = [state = state_, handle, sink, download, install] {
      auto turn = state->take_turn();
      if (download) state->download(*handle, sink);
      if (install) state->install(*handle);
      return Reply::value("null");
    };
  } else {
    responder->answer(Reply::error(command_not_found_text(command)));
    return;
  }
  state_->services.run([job = std::move(job), responder] {
    try {
      responder->answer(job());
    } catch (const std::exception& e) {
      log::warn(log_target, "{}", e.what());
      responder->answer(Reply::error(e.what()));
    }
  });
}

std::shared_ptr<UpdaterPlugin> make_updater_plugin(const AppConfig& config, const AppState& state,
                                                   core::runtime::Runtime& runtime,
                                                   const std::filesystem::path& program) {
  core::update::UpdaterConfig updater{
      .endpoints = config.updater.endpoints,
      .pubkey = config.updater.pubkey,
      .current_version = config.version,
      .platform_key = core::update::platform_key(platform::current_os()),
  };
  auto executor = runtime.blocking().executor();
  UpdaterServices services{
      .http = state.http,
      .download_folder = state.data_dir / "tmp",
      .install = {program},
      .run = [executor](std::function<void()> job) { asio::post(executor, std::move(job)); },
  };
  if (!program.empty()) {
    services.run([target = services.install] { core::update::remove_previous_install(target); });
  }
  return std::make_shared<UpdaterPlugin>(std::move(updater), std::move(services));
}

}  // namespace orv::app::shell
