/*
 * Holds the values sent to the front-end and the tables that give them their JSON shape. Plain
 * records are described by RecordInfo, which links camelCase keys to members. PollAuthResult and
 * LogSource use EnumInfo instead: its index function turns the current value into a position in
 * the variants tuple, so enumerators and tuple entries must keep the same order. A renamed key
 * changes what the front-end receives, even if the C++ member keeps its name.
 */
#pragma once
// Result and channel records written back to the front-end.

#include "records/json/enumeration.hpp"
#include "records/json/record.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orv::records {

// One jar in an instance's mods folder.
struct ModFile {
  std::string filename;
  std::string source;  // "modrinth", "curseforge" or "local"
  // Empty for a jar that is not tracked in installed_mods, so code can't take an id for granted.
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
  // May be empty; an integrity check must treat that as unknown and not as a mismatch.
  std::optional<std::string> sha512;
  std::string source;  // "modrinth" or "curseforge"
  std::string installed_at;
  bool operator==(const InstalledMod&) const = default;
};

// A signed-in account as the front-end sees it; never any token.
struct AuthProfile {
  Uuid id;
  std::string username;
  // Same form as Uuid::to_hex gives, so a comparison with the output of Uuid::to_string never
  // matches. It is separate from id above, which is a typed Uuid.
  std::string mc_uuid;  // without hyphens
  std::string avatar_url;
  bool is_active = false;
  // An absolute time. A profile made without one holds the epoch, 1970-01-01, which reads as long
  // expired.
  Timestamp expires_at;
  bool operator==(const AuthProfile&) const = default;
};

// What the player needs to sign in with a device code; the answer of start_auth.
struct DeviceCodeInfo {
  std::string device_code;  // sent back by poll_auth; never shown
  std::string user_code;
  std::string verification_uri;
  // Seconds counted from the answer, not a point in time, so whoever polls has to note when the
  // answer came. With expires_in 900 and interval 5, about 180 polls fit.
  std::uint32_t expires_in = 0;
  std::uint32_t interval = 0;
  std::string message;
  bool operator==(const DeviceCodeInfo&) const = default;
};

// The answer of poll_auth: {"status":"pending"}, {"status":"complete","profile":{..}} or
// {"status":"error","message":".."}.
struct PollAuthResult {
  // The values 0, 1 and 2 serve as positions in the variants tuple of EnumInfo<PollAuthResult>; a
  // new state needs its entry at the same position there.
  enum class Status { pending, complete, error };
  Status status = Status::pending;
  // A plain member and not a union: it exists in every state and is merely default-made in the
  // other two, so check status before using it.
  AuthProfile profile;  // complete only
  std::string message;  // error only

  // Relies on the initial value of status being pending.
  static PollAuthResult pending() { return {}; }
  // Fills the members by position, as status, profile, message. Reordering the members breaks this
  // function and error.
  static PollAuthResult complete(AuthProfile p) { return {Status::complete, std::move(p), {}}; }
  static PollAuthResult error(std::string m) { return {Status::error, {}, std::move(m)}; }
  bool operator==(const PollAuthResult&) const = default;
};

// The suffix keeps the enumerators apart from stdout and stderr, which are macros in <cstdio>. The
// JSON names come from the table below and have no suffix.
enum class LogSource { stdout_stream, stderr_stream };

struct LogLine {
  LogSource source = LogSource::stdout_stream;
  std::string line;
  bool operator==(const LogLine&) const = default;
};

// Both counts start at 0, so a percentage has to check total before dividing.
struct ArchiveProgress {
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  bool operator==(const ArchiveProgress&) const = default;
};

// One step of a server-pack strip.
struct StripProgress {
  std::string phase;  // "extracting" or "repacking"
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  bool operator==(const StripProgress&) const = default;
};

}  // namespace orv::records

namespace orv::records::json {

template <>
struct RecordInfo<ModFile> {
  static constexpr std::string_view name = "ModFile";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("filename", &ModFile::filename, " Filename of the jar on disk"),
      required("source", &ModFile::source, " \"modrinth\", \"curseforge\", or \"local\""),
      required("modId", &ModFile::mod_id, " DB id if the mod is tracked in installed_mods"));
};

template <>
struct RecordInfo<InstalledMod> {
  using R = InstalledMod;
  static constexpr std::string_view name = "InstalledMod";
  static constexpr auto place = here();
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
  static constexpr std::string_view doc = " Stored profile \u2014 safe to pass to frontend (no tokens)";
  static constexpr auto place = here();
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
  static constexpr std::string_view doc = " Shown to the user so they can authenticate at the Microsoft device login page";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("deviceCode", &R::device_code, " Opaque code used for polling \u2014 NOT shown to user"),
      required("userCode", &R::user_code, " Short code the user types on the Microsoft page e.g. \"XXXX-XXXX\""),
      required("verificationUri", &R::verification_uri),
      required("expiresIn", &R::expires_in, " Seconds until the device code expires"),
      required("interval", &R::interval, " How often (in seconds) to poll"),
      required("message", &R::message, " Human-readable message from Microsoft"));
};

// Describes a struct as if it were an enum with data: status picks the variant, and just the
// member named in that variant is written. With status complete, index gives 1, the second entry,
// so profile goes out and message does not.
template <>
struct EnumInfo<PollAuthResult> {
  static constexpr std::string_view name = "PollAuthResult";
  static constexpr std::string_view doc = " Result of a single poll attempt";
  static constexpr auto place = here();
  // Puts the variant's name inside the object under this key, beside the variant's own fields.
  static constexpr auto tagging = Tagging::internal("status");
  static constexpr auto variants =
      std::make_tuple(unit("pending"), named("complete", required("profile", &PollAuthResult::profile)),
                      named("error", required("message", &PollAuthResult::message)));
  static std::size_t index(const PollAuthResult& r) { return static_cast<std::size_t>(r.status); }
};

template <>
struct EnumInfo<LogSource> {
  static constexpr std::string_view name = "LogSource";
  static constexpr auto place = here();
  static constexpr auto tagging = Tagging::external();
  static constexpr auto variants = std::make_tuple(unit("stdout"), unit("stderr"));
  // stdout_stream is 0 and selects "stdout", stderr_stream is 1 and selects "stderr"; swapping
  // either list alone would mislabel every line.
  static std::size_t index(LogSource s) { return static_cast<std::size_t>(s); }
};

template <>
struct RecordInfo<LogLine> {
  static constexpr std::string_view name = "LogLine";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("source", &LogLine::source),
      required("line", &LogLine::line));
};

template <>
struct RecordInfo<ArchiveProgress> {
  static constexpr std::string_view name = "ArchiveProgress";
  static constexpr std::string_view doc = " Progress event for ZIP archive operations (export / import).";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("current", &ArchiveProgress::current, " Files processed so far."),
      required("total", &ArchiveProgress::total, " Total number of files."));
};

// The counts are 32 bits wide here and 64 in ArchiveProgress, so values moved from one to the
// other need a range check.
template <>
struct RecordInfo<StripProgress> {
  using R = StripProgress;
  static constexpr std::string_view name = "StripProgress";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("phase", &R::phase,
               " `\"extracting\"` while reading the ZIP, `\"repacking\"` while writing the new ZIP."),
      required("current", &R::current),
      required("total", &R::total));
};

}  // namespace orv::records::json
