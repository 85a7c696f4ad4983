#pragma once
// Result and channel records written back to the front-end.

#include "records/json/record.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orv::records {

// One jar in an instance's mods folder.
struct ModFile {
  std::string filename;
  std::string source;  // "modrinth", "curseforge" or "local"
  std::optional<std::string> mod_id;
  bool operator==(const ModFile&) const = default;
};

// A mod file recorded for an instance.
struct InstalledMod {
  std::string id;
  std::string instance_id;
  std::string project_id;
  std::string version_id;
  std::string filename;
  std::optional<std::string> sha512;
  std::string source;  // "modrinth" or "curseforge"
  std::string installed_at;
  bool operator==(const InstalledMod&) const = default;
};

// A signed-in account as the front-end sees it; never any token.
struct AuthProfile {
  Uuid id;
  std::string username;
  std::string mc_uuid;  // without hyphens
  std::string avatar_url;
  bool is_active = false;
  Timestamp expires_at;
  bool operator==(const AuthProfile&) const = default;
};

// What the player needs to sign in with a device code; the answer of start_auth.
struct DeviceCodeInfo {
  std::string device_code;  // sent back by poll_auth; never shown
  std::string user_code;
  std::string verification_uri;
  std::uint32_t expires_in = 0;
  std::uint32_t interval = 0;
  std::string message;
  bool operator==(const DeviceCodeInfo&) const = default;
};

// The answer of poll_auth: {"status":"pending"}, {"status":"complete","profile":{..}} or
// {"status":"error","message":".."}.
struct PollAuthResult {
  enum class Status { pending, complete, error };
  Status status = Status::pending;
  AuthProfile profile;  // complete only
  std::string message;  // error only

  static PollAuthResult pending() { return {}; }
  static PollAuthResult complete(AuthProfile p) { return {Status::complete, std::move(p), {}}; }
  static PollAuthResult error(std::string m) { return {Status::error, {}, std::move(m)}; }
  bool operator==(const PollAuthResult&) const = default;
};

enum class LogSource { stdout_stream, stderr_stream };

struct LogLine {
  LogSource source = LogSource::stdout_stream;
  std::string line;
  bool operator==(const LogLine&) const = default;
};

struct ArchiveProgress {
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  bool operator==(const ArchiveProgress&) const = default;
};

}  // namespace orv::records

namespace orv::records::json {

template <>
struct RecordInfo<ModFile> {
  static constexpr std::string_view name = "ModFile";
  static constexpr auto fields = std::make_tuple(
      required("filename", &ModFile::filename, " Filename of the jar on disk"),
      required("source", &ModFile::source, " \"modrinth\", \"curseforge\", or \"local\""),
      required("modId", &ModFile::mod_id, " DB id if the mod is tracked in installed_mods"));
};

template <>
struct RecordInfo<InstalledMod> {
  using R = InstalledMod;
  static constexpr std::string_view name = "InstalledMod";
  static constexpr auto fields = std::make_tuple(
      required("id", &R::id),
      required("instanceId", &R::instance_id),
      required("projectId", &R::project_id),
      required("versionId", &R::version_id),
      required("filename", &R::filename),
      required("sha512", &R::sha512),
      required("source", &R::source),
      required("installedAt", &R::installed_at));
};

template <>
struct RecordInfo<AuthProfile> {
  using R = AuthProfile;
  static constexpr std::string_view name = "AuthProfile";
  static constexpr auto fields = std::make_tuple(
      required("id", &R::id),
      required("username", &R::username),
      required("mcUuid", &R::mc_uuid, " Minecraft UUID without dashes"),
      required("avatarUrl", &R::avatar_url, " Crafatar head URL"),
      required("isActive", &R::is_active),
      required("expiresAt", &R::expires_at));
};

template <>
struct RecordInfo<DeviceCodeInfo> {
  using R = DeviceCodeInfo;
  static constexpr std::string_view name = "DeviceCodeInfo";
  static constexpr auto fields = std::make_tuple(
      required("deviceCode", &R::device_code, " Opaque code used for polling \u2014 NOT shown to user"),
      required("userCode", &R::user_code, " Short code the user types on the Microsoft page e.g. \"XXXX-XXXX\""),
      required("verificationUri", &R::verification_uri),
      required("expiresIn", &R::expires_in, " Seconds until the device code expires"),
      required("interval", &R::interval, " How often (in seconds) to poll"),
      required("message", &R::message, " Human-readable message from Microsoft"));
};

template <>
struct Codec<PollAuthResult> {
  static void write(std::string& out, const PollAuthResult& r) {
    switch (r.status) {
      case PollAuthResult::Status::pending:
        out += R"({"status":"pending"})";
        return;
      case PollAuthResult::Status::complete:
        out += R"({"status":"complete","profile":)";
        Codec<AuthProfile>::write(out, r.profile);
        out += '}';
        return;
      case PollAuthResult::Status::error:
        out += R"({"status":"error","message":)";
        write_string(out, r.message);
        out += '}';
        return;
    }
  }
};

template <>
struct Codec<LogSource> {
  static void write(std::string& out, LogSource s) {
    out += s == LogSource::stderr_stream ? "\"stderr\"" : "\"stdout\"";
  }
};

template <>
struct RecordInfo<LogLine> {
  static constexpr std::string_view name = "LogLine";
  static constexpr auto fields = std::make_tuple(
      required("source", &LogLine::source),
      required("line", &LogLine::line));
};

template <>
struct RecordInfo<ArchiveProgress> {
  static constexpr std::string_view name = "ArchiveProgress";
  static constexpr auto fields = std::make_tuple(
      required("current", &ArchiveProgress::current, " Files processed so far."),
      required("total", &ArchiveProgress::total, " Total number of files."));
};

}  // namespace orv::records::json
