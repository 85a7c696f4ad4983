/*
 * Finds a release newer than the running program and downloads its package into a temporary file
 * that is handed out only once its signature holds. check_for_update makes the Update that
 * download_package takes, and the download checks the key and the address again for itself. A
 * failing endpoint is logged and the next one tried; bad configuration, a bad package address or a
 * failed download throws. VerifiedPackage owns the file and its descriptor from just after
 * opening, so a later throw closes and deletes it.
 */
#include "core/update/updater.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "core/http/error.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>

namespace orv::core::update {

namespace {

constexpr std::string_view log_target = "orvik_core::update";

std::string package_address_refused(std::string_view url) {
  return "Update package address is not an https address: " + http::display_url(url);
}

SemVer running_version(const UpdaterConfig& config) {
  auto v = parse_semver(config.current_version);
  if (!v) throw Error("the program's version is not a semantic version: " + config.current_version);
  return *v;
}

PublicKey configured_key(const UpdaterConfig& config) {
  if (config.pubkey.empty() || config.endpoints.empty()) throw Error(std::string(not_configured_text));
  return read_public_key(config.pubkey);
}

// Any standard exception, from the request or from read_release, becomes a warning and an empty
// result, which lets the caller's loop go on to the next endpoint.
std::optional<ReleaseDescription> fetch_release(const http::HttpClient& http, const std::string& endpoint,
                                                std::uint64_t max_bytes) {
  try {
    auto request = http::Request::get(endpoint);
    request.https_only = true;
    request.header("Accept", "application/json");
    auto response = http.send(request, max_bytes);
    if (response.status != 200) {
      log::warn(log_target, "update endpoint {} answered {}", http::display_url(endpoint), response.status);
      return std::nullopt;
    }
    return read_release(response.body);
  } catch (const std::exception& e) {
    log::warn(log_target, "update endpoint {}: {}", http::display_url(endpoint), e.what());
    return std::nullopt;
  }
}

// The file's bytes, mapped for reading; empty for an empty file.
class Mapping {
 public:
  // The descriptor stays the caller's. Mapping starts at offset 0 whatever the file position, so
  // nothing needs to seek back after the download has written.
  explicit Mapping(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Error("failed to read the update package: " + os_error_text(errno));
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file stays unmapped and bytes() gives an empty
    // view.
    if (size_ == 0) return;
    data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data_ == MAP_FAILED) {
      data_ = nullptr;
      throw Error("failed to read the update package: " + os_error_text(errno));
    }
  }
  ~Mapping() {
    if (data_) ::munmap(data_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  std::string_view bytes() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : ""; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

std::optional<Update> check_for_update(const http::HttpClient& http, const UpdaterConfig& config) {
  // Called only for what it throws: a build without a key or endpoints stops before any request.
  configured_key(config);
  const SemVer current = running_version(config);
  // All addresses are checked before the first request, so a bad second one fails the call even if
  // the first would have answered.
  for (const auto& endpoint : config.endpoints)
    if (!is_https(endpoint)) throw Error("Update endpoint is not an https address: " + http::display_url(endpoint));

  std::optional<ReleaseDescription> release;
  for (const auto& endpoint : config.endpoints) {
    release = fetch_release(http, endpoint, config.max_description_bytes);
    // The first readable description decides, even if a later endpoint would name a newer version.
    if (release) break;
  }
  if (!release) throw Error(std::string(invalid_release_text));
  // With 1.2.0 running, 1.2.1 is an update; 1.2.0+5 (equal) and 1.2.0-rc.1 (lower) are not.
  if (!(release->semver > current)) {
    log::debug(log_target, "release {} is no update of {}", release->version, config.current_version);
    return std::nullopt;
  }
  // Looked up only after the version test, so a release that is not newer may lack this platform
  // without an error.
  const PackageEntry& package = release->package_for(config.platform_key);
  if (!is_https(package.url)) throw Error(package_address_refused(package.url));
  return Update{config.current_version, release->version, release->pub_date, release->notes, package};
}

VerifiedPackage::~VerifiedPackage() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

VerifiedPackage::VerifiedPackage(VerifiedPackage&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
  // A moved-from path has an unspecified value. Cleared, with the descriptor at -1, it leaves the
  // other object's destructor nothing to close or unlink.
  other.path_.clear();
}

VerifiedPackage download_package(const http::HttpClient& http, const UpdaterConfig& config, const Update& update,
                                 const std::filesystem::path& folder, const DownloadEvents& events) {
  const PublicKey key = configured_key(config);
  if (!is_https(update.package.url)) throw Error(package_address_refused(update.package.url));
  // The signature is read and checked against the key before the folder is touched or anything is
  // fetched.
  const Signature signature = read_signature(update.package.signature);
  check_signature(key, signature);

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw Error("failed to create folder " + folder.string() + ": " + os_error_text(ec));
  const std::filesystem::path dest = folder / "orvikan-update.tar.gz";
  fs::remove_stale_temps(folder);
  std::filesystem::path path = fs::temp_sibling(dest);
  // O_EXCL makes the open fail if the name already exists, so no existing file is written over.
  // Reading is asked for as well as writing because the file may be mapped for verification.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("failed to write " + path.string() + ": " + os_error_text(errno));
  // From here the file goes with the package object, whatever happens.
  VerifiedPackage package(path, fd);

  const std::uint64_t max = config.max_package_bytes;
  const std::string too_large = fmt::format("The update package is larger than {} bytes", max);
  // A prehashed signature covers a digest, which is built up as chunks arrive; the other kind
  // needs the whole message, so the file is mapped at the end.
  std::optional<Blake2b512> hash;
  if (signature.kind == SignatureKind::prehashed) hash.emplace();
  std::uint64_t written = 0;

  http::StreamHandler handler;
  handler.on_head = [&](const http::ResponseHead& head) {
    if (head.is_error()) throw http::HttpError::status_error(head.status, head.url);
    if (head.status != 200) throw Error(fmt::format("Update download failed: unexpected status {}", head.status));
    auto length = head.content_length();
    // The length may be absent, so this is only an early refusal; on_chunk enforces the limit on
    // what really arrives.
    if (length && *length > max) throw Error(too_large);
    if (events.started) events.started(length);
    return true;
  };
  handler.on_chunk = [&](std::string_view chunk) {
    // `written` never passes `max`, so the subtraction cannot wrap. With a limit of 100 and 90
    // written, a chunk of 10 is taken and one of 11 is refused before it is written.
    if (chunk.size() > max - written) throw Error(too_large);
    if (!fs::write_fd(fd, chunk)) throw Error("failed to write " + path.string() + ": " + os_error_text(errno));
    written += chunk.size();
    if (hash) hash->update(chunk);
    if (events.progress) events.progress(chunk.size());
    return true;
  };
  auto request = http::Request::get(update.package.url);
  request.https_only = true;
  try {
    http.stream(request, handler);
  } catch (const http::HttpError& e) {
    throw Error("Update download failed: " + std::string(e.what()));
  }

  // Both ways of verifying throw on a mismatch, so the log line, the `finished` event and the
  // return are reached only by a package that passed.
  if (hash) {
    verify_digest(key, signature, hash->finish());
  } else {
    Mapping bytes(fd);
    verify_message(key, signature, bytes.bytes());
  }
  log::info(log_target, "update {} downloaded and verified ({} bytes)", update.version, written);
  if (events.finished) events.finished();
  return package;
}

}  // namespace orv::core::update
