#pragma once
// SHA-1, SHA-256 and SHA-512 as lower-case hex, of a stream of chunks or of a whole file.

#include "core/runtime/task.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::core::download {

enum class DigestKind { sha1, sha256, sha512 };

// A digest fed chunk by chunk (OpenSSL EVP).
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(std::string_view bytes);
  std::string hex();  // ends the digest

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

// The digest of a file's bytes, read 64 KiB at a time through `buffer` (grown to that
// size when smaller). Runs on the calling thread; throws "IO error: ..." when the file
// cannot be opened or read.
std::string hash_file_hex(const std::filesystem::path& path, DigestKind kind, std::string& buffer);
// The same for an open file, read from where it stands to its end.
std::string hash_fd_hex(int fd, DigestKind kind, std::string& buffer);
// Feeds an open file's bytes, from where it stands to its end, into `digest`, 64 KiB at a
// time through `buffer`; the system's error when a read fails (nothing thrown).
std::error_code feed_fd(Digest& digest, int fd, std::string& buffer);

// The same on the blocking pool.
runtime::Task<std::string> file_sha1_hex(std::filesystem::path path);
runtime::Task<std::string> file_sha256_hex(std::filesystem::path path);

}  // namespace orv::core::download
