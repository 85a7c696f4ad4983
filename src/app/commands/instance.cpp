#include "app/commands/instance.hpp"

namespace orv::app::commands {

Task<void> open_instance_folder(const AppState&, std::string) { not_available("open_instance_folder"); }
Task<void> list_instances(const AppState&) { not_available("list_instances"); }
Task<void> get_instance(const AppState&, std::string) { not_available("get_instance"); }
Task<void> create_instance(const AppState&, records::CreateInstanceRequest) {
  not_available("create_instance");
}
Task<void> update_instance(const AppState&, records::UpdateInstanceRequest) {
  not_available("update_instance");
}
Task<void> delete_instance(const AppState&, std::string) { not_available("delete_instance"); }
Task<void> update_instance_icon(const AppState&, std::string, std::string) {
  not_available("update_instance_icon");
}
Task<void> list_screenshots(const AppState&, std::string) { not_available("list_screenshots"); }
Task<void> duplicate_instance(const AppState&, std::string) { not_available("duplicate_instance"); }
Task<void> export_instance(const AppState&, std::string, std::string, Channel<records::ArchiveProgress>) {
  not_available("export_instance");
}
Task<void> import_instance(const AppState&, std::string, Channel<records::ArchiveProgress>) {
  not_available("import_instance");
}
Task<void> list_instance_mods(const AppState&, std::string) { not_available("list_instance_mods"); }
Task<void> delete_mod_file(const AppState&, std::string, std::string) { not_available("delete_mod_file"); }

}  // namespace orv::app::commands
