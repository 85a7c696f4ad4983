/*
 * Converts download records from and to JSON by handing them to the json namespace's templates.
 */
#include "records/download.hpp"

namespace orv::records {

std::string_view download_state_name(DownloadState s) {
  std::string_view name;
  json::for_each_variant<DownloadStatus>([&](const auto& v, auto i) {
    // i is the variant's position: verifying is 2 and finds the third variant. No match leaves
    // name empty.
    if (i == static_cast<std::size_t>(s)) name = v.name;
  });
  return name;
}

std::vector<DownloadTask> read_download_tasks(const nlohmann::json& value) {
  return json::from_value<std::vector<DownloadTask>>(value);
}

std::string download_progress_to_json(const DownloadProgress& progress) {
  return json::to_json(progress);
}

std::string serialize_batch_result(const BatchResult& result) { return json::to_json(result); }

}  // namespace orv::records
