/*
 * Maps the instance commands onto the instance core, adding little beyond the context they run in.
 * Plain listing and lookup need only the database, while commands that touch files or change an
 * instance get the database, data directory and running state together. Export and import wrap the
 * front-end's channel in a progress sink, and opening a folder ends in a call to the platform.
 */
#include "app/commands/instance.hpp"

#include "core/instance/archive.hpp"
#include "core/instance/manage.hpp"
#include "core/runtime/blocking.hpp"
#include "platform/file_manager.hpp"

namespace orv::app::commands {

namespace instance = core::instance;

namespace {

// Built anew for each call, with initialisers in the member order of InstanceContext. Used as a
// temporary, it lives until the awaited call has finished.
instance::InstanceContext context(const AppState& state) { return {*state.db, state.data_dir, state.running}; }

}  // namespace

Task<void> open_instance_folder(const AppState& state, std::string id) {
  // The core resolves the id to a path first, so the file manager is not started if that throws.
  const std::filesystem::path dir = co_await instance::instance_folder(context(state), std::move(id));
  // `dir` is captured by reference and stays alive because the coroutine waits here for the job.
  co_await core::runtime::spawn_blocking([&dir] { platform::open_in_file_manager(dir); });
}

Task<std::vector<records::Instance>> list_instances(const AppState& state) {
  co_return co_await instance::list_instances(*state.db);
}

Task<records::Instance> get_instance(const AppState& state, std::string id) {
  co_return co_await instance::get_instance(*state.db, std::move(id));
}

Task<records::Instance> create_instance(const AppState& state, records::CreateInstanceRequest req) {
  co_return co_await instance::create_instance(context(state), std::move(req));
}

Task<records::Instance> update_instance(const AppState& state, records::UpdateInstanceRequest req) {
  co_return co_await instance::update_instance(context(state), std::move(req));
}

Task<void> delete_instance(const AppState& state, std::string id) {
  co_await instance::delete_instance(context(state), std::move(id));
}

Task<std::string> update_instance_icon(const AppState& state, std::string id, std::string src_path) {
  co_return co_await instance::update_instance_icon(context(state), std::move(id), std::move(src_path));
}

Task<std::vector<std::string>> list_screenshots(const AppState& state, std::string id) {
  co_return co_await instance::list_screenshots(context(state), std::move(id));
}

Task<records::Instance> duplicate_instance(const AppState& state, std::string id) {
  co_return co_await instance::duplicate_instance(context(state), std::move(id));
}

Task<void> export_instance(const AppState& state, std::string id, std::string dest_path,
                           Channel<records::ArchiveProgress> channel) {
  // The sink holds its own copy of the channel, so it stays usable after being moved into the
  // core. Unlike downloads, archive progress passes through no queue here: each report calls
  // send_blocking on the thread that makes it, so a slow channel holds up the archive work.
  instance::ArchiveProgressSink sink = [channel](const records::ArchiveProgress& p) { channel.send_blocking(p); };
  co_await instance::export_instance(context(state), std::move(id), std::move(dest_path), std::move(sink));
}

Task<records::Instance> import_instance(const AppState& state, std::string src_path,
                                        Channel<records::ArchiveProgress> channel) {
  // Same arrangement as in export_instance, with the channel copied into the sink and each report
  // sent directly.
  instance::ArchiveProgressSink sink = [channel](const records::ArchiveProgress& p) { channel.send_blocking(p); };
  co_return co_await instance::import_instance(context(state), std::move(src_path), std::move(sink));
}

Task<std::vector<records::ModFile>> list_instance_mods(const AppState& state, std::string id) {
  co_return co_await instance::list_instance_mods(context(state), std::move(id));
}

Task<void> delete_mod_file(const AppState& state, std::string instance_id, std::string filename) {
  // Takes the instance id first and then the file name; both are strings, so the compiler would
  // not notice a swap.
  co_await instance::delete_mod_file(context(state), std::move(instance_id), std::move(filename));
}

}  // namespace orv::app::commands
