#pragma once
// The updater plug-in: "plugin:updater|check", "download", "install" and
// "download_and_install". A check that finds a newer release answers its descriptor
// {rid, currentVersion, version, date, body}; `rid` is the handle the other three take.
// "download_and_install" is "download" and then "install" on the same handle. Their
// `onEvent` channel gets {"event":"Started","data":{"contentLength":N}},
// {"event":"Progress","data":{"chunkLength":N}} and {"event":"Finished"}.
//
// The work runs off the main thread (UpdaterServices::run); one download or install at
// a time. A handle's verified package waits on disk until it is installed, the handle
// is dropped (the plug-in keeps the latest few) or the plug-in goes.

#include "app/front_end.hpp"
#include "app/shell/config.hpp"
#include "app/state.hpp"
#include "core/http/client.hpp"
#include "core/runtime/runtime.hpp"
#include "core/update/install.hpp"
#include "core/update/updater.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace orv::app::shell {

struct UpdaterServices {
  core::http::HttpClient http;
  std::filesystem::path download_folder;      // the data directory's tmp
  core::update::InstallTarget install;        // the running program
  std::function<void(std::function<void()>)> run;  // runs a job on a worker thread
};

class UpdaterPlugin {
 public:
  UpdaterPlugin(core::update::UpdaterConfig config, UpdaterServices services);
  ~UpdaterPlugin();
  UpdaterPlugin(const UpdaterPlugin&) = delete;
  UpdaterPlugin& operator=(const UpdaterPlugin&) = delete;

  // Main thread: one admitted updater call; answered from the job.
  void handle(std::string_view command, const nlohmann::json& args, const std::shared_ptr<CallResponder>& responder);

  static constexpr std::size_t kept_handles = 8;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The program's updater: the configuration's endpoint, key and version, the state's
// HTTP client, the data directory's tmp folder and jobs on the runtime's blocking pool.
// Starts a job that removes what an earlier update left beside `program`.
std::shared_ptr<UpdaterPlugin> make_updater_plugin(const AppConfig& config, const AppState& state,
                                                   core::runtime::Runtime& runtime,
                                                   const std::filesystem::path& program);

}  // namespace orv::app::shell
