#include "records/download.hpp"

namespace orv::records {

std::string_view download_state_name(DownloadState s) {
  switch (s) {
    case DownloadState::queued: return "queued";
    case DownloadState::downloading: return "downloading";
    case DownloadState::verifying: return "verifying";
    case DownloadState::complete: return "complete";
    case DownloadState::failed: return "failed";
    case DownloadState::skipped: return "skipped";
  }
  return "queued";
}

std::vector<DownloadTask> read_download_tasks(const nlohmann::json& value) {
  return json::from_value<std::vector<DownloadTask>>(value);
}

std::string download_progress_to_json(const DownloadProgress& progress) {
  return json::to_json(progress);
}

std::string serialize_batch_result(const BatchResult& result) { return json::to_json(result); }

}  // namespace orv::records

namespace orv::records::json {

void Codec<DownloadStatus>::write(std::string& out, const DownloadStatus& s) {
  out += "{\"status\":";
  write_string(out, download_state_name(s.state));
  if (s.state == DownloadState::failed) {
    out += ",\"reason\":";
    write_string(out, s.reason);
  }
  out += '}';
}

}  // namespace orv::records::json
