/*
 * Describes a download from request to outcome: DownloadTask says what to fetch, DownloadProgress
 * reports on one file, and BatchResult sums up the batch. The RecordInfo and EnumInfo tables at
 * the end drive the JSON form of them all. DownloadStatus is a plain struct in C++ but an
 * enumeration in JSON, and the index function of its EnumInfo joins the two by turning the state
 * into a position among the variants.
 */
#pragma once
// The records of the download engine: one file to fetch, its progress, and a batch's
// outcome as the download_files command answers it.

#include "records/json/enumeration.hpp"
#include "records/json/record.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::records {

struct DownloadTask {
  std::string url;
  std::filesystem::path dest;
  std::optional<std::string> expected_sha1;    // 40 lower-case hex digits
  std::optional<std::string> expected_sha256;  // 64 lower-case hex digits
  std::optional<std::uint64_t> expected_size;  // carried along, never compared
  bool operator==(const DownloadTask&) const = default;
};

// The order is tied to EnumInfo<DownloadStatus>::variants, which lists the same six in the same
// order. A state added after queued in this list alone would make downloading 2 and have it named
// "verifying".
enum class DownloadState { queued, downloading, verifying, complete, failed, skipped };

// The state of one file; `reason` is set for `failed` only.
struct DownloadStatus {
  DownloadState state = DownloadState::queued;
  std::string reason;

  static DownloadStatus failed(std::string reason) {
    return {DownloadState::failed, std::move(reason)};
  }
  bool operator==(const DownloadStatus&) const = default;
};

std::string_view download_state_name(DownloadState s);

struct DownloadProgress {
  std::string url;
  std::filesystem::path dest;
  DownloadStatus status;
  std::uint64_t downloaded = 0;
  // nullopt means the size is unknown, which is not the same as 0, a file known to be empty.
  std::optional<std::uint64_t> total;
  bool operator==(const DownloadProgress&) const = default;
};

struct FailedDownload {
  std::string url;
  std::string reason;
  bool operator==(const FailedDownload&) const = default;
};

struct BatchResult {
  std::size_t successes = 0;
  std::vector<FailedDownload> failures;
  bool operator==(const BatchResult&) const = default;
};

// The `tasks` argument of download_files: a list of tasks, objects or arrays by position.
std::vector<DownloadTask> read_download_tasks(const nlohmann::json& value);

// {"url":..,"dest":..,"status":{"status":"failed","reason":..},"downloaded":..,"total":..}.
// Fails only for a destination that is not UTF-8: "path contains invalid UTF-8 characters".
std::string download_progress_to_json(const DownloadProgress& progress);

std::string serialize_batch_result(const BatchResult& result);

}  // namespace orv::records

namespace orv::records::json {

template <>
struct RecordInfo<DownloadTask> {
  static constexpr std::string_view name = "DownloadTask";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("url", &DownloadTask::url),
      required("dest", &DownloadTask::dest),
      optional("expectedSha1", &DownloadTask::expected_sha1),
      optional("expectedSha256", &DownloadTask::expected_sha256),
      optional("expectedSize", &DownloadTask::expected_size));
};

template <>
struct EnumInfo<DownloadStatus> {
  static constexpr std::string_view name = "DownloadStatus";
  static constexpr auto place = here();
  // The variant's name goes inside the object, giving {"status":"queued"} or
  // {"status":"failed","reason":"x"}. Within DownloadProgress that object is itself the value of a
  // key "status".
  static constexpr auto tagging = Tagging::internal("status");
  // Only failed lists a field, so a reason left in any other state has no place in the JSON.
  static constexpr auto variants =
      std::make_tuple(unit("queued"), unit("downloading"), unit("verifying"), unit("complete"),
                      named("failed", required("reason", &DownloadStatus::reason)), unit("skipped"));
  static std::size_t index(const DownloadStatus& s) { return static_cast<std::size_t>(s.state); }
};

template <>
struct RecordInfo<DownloadProgress> {
  static constexpr std::string_view name = "DownloadProgress";
  static constexpr auto place = here();
  // total is made with required although its member is std::optional, unlike expectedSize in
  // DownloadTask, which is made with optional.
  static constexpr auto fields = std::make_tuple(
      required("url", &DownloadProgress::url),
      required("dest", &DownloadProgress::dest),
      required("status", &DownloadProgress::status),
      required("downloaded", &DownloadProgress::downloaded, " Bytes downloaded so far (cumulative)"),
      required("total", &DownloadProgress::total,
               " Total expected bytes (if known from Content-Length)"));
};

template <>
struct RecordInfo<FailedDownload> {
  static constexpr std::string_view name = "FailedDownload";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("url", &FailedDownload::url),
      required("reason", &FailedDownload::reason));
};

template <>
struct RecordInfo<BatchResult> {
  static constexpr std::string_view name = "BatchResult";
  static constexpr auto place = here();
  // std::size_t and std::uint64_t can be one and the same type, so the member's type alone does
  // not tell a count from a 64-bit number.
  static constexpr auto fields = std::make_tuple(
      required("successes", &BatchResult::successes).as_count(),
      required("failures", &BatchResult::failures));
};

}  // namespace orv::records::json
