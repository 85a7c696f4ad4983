#pragma once
// Self-update, the portable part: asking the update endpoint for the newest release,
// and downloading its package for this platform, verified against the build's public
// key before anything else may read it. Installing it is the platform's (install.hpp).
//
// Only https is used, for the endpoint, the package and every redirect; an address of
// another scheme is refused before any request. Every call is synchronous (blocking).

#include "core/http/client.hpp"
#include "core/update/minisign.hpp"
#include "core/update/release.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::core::update {

inline constexpr std::string_view not_configured_text = "Self-update is not configured in this build";

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // https addresses of "latest.json", tried in order
  std::string pubkey;                  // base64 of a minisign public key file
  std::string current_version;         // the running program's, a semantic version
  std::string platform_key;            // "linux-x86_64"
  std::uint64_t max_description_bytes = 1ull << 20;
  std::uint64_t max_package_bytes = 512ull << 20;
};

// A newer release, with this platform's package.
struct Update {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;  // the description's pub_date
  std::optional<std::string> body;  // its notes
  PackageEntry package;
};

// Nothing when the newest release is not newer than the running version (a
// pre-release of it included). Throws orv::Error: not_configured_text (no key or no
// endpoint), "Update endpoint is not an https address: <url>", invalid_release_text
// when no endpoint answers with a readable description, "The release has no package for
// the platform <key>", "Update package address is not an https address: <url>".
std::optional<Update> check_for_update(const http::HttpClient& http, const UpdaterConfig& config);

// A downloaded package whose signature holds, open for reading. The file is removed
// when the object goes.
class VerifiedPackage {
 public:
  VerifiedPackage(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~VerifiedPackage();
  VerifiedPackage(VerifiedPackage&& other) noexcept;
  VerifiedPackage& operator=(VerifiedPackage&&) = delete;
  VerifiedPackage(const VerifiedPackage&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The open file; readers seek to its start first.
  int fd() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// Downloads `update`'s package into a new file in `folder` and verifies it. The
// signature is read and its key id and trusted comment checked before any request; the
// package must come with status 200 and at most max_package_bytes. Any failure removes
// the file. Throws orv::Error: the texts of read_public_key, read_signature,
// check_signature and verify_message, "Update package address is not an https address:
// <url>", "Update download failed: <HTTP error>", "The update package is larger than N
// bytes", or the file system's text.
VerifiedPackage download_package(const http::HttpClient& http, const UpdaterConfig& config, const Update& update,
                                 const std::filesystem::path& folder, const DownloadEvents& events = {});

// True for an address whose scheme is https (in any case).
bool is_https(std::string_view url);

}  // namespace orv::core::update
