/*
 * Computes SHA digests of files and byte streams as lower-case hex text. The file functions open a
 * descriptor, feed it in blocks to a Digest and take the text at the end; the coroutine forms hand
 * this work to spawn_blocking. A Digest takes its OpenSSL context from a per-thread spare when
 * there is one and offers it back when destroyed, so later digests on that thread can reuse it.
 */
#include "core/download/digest.hpp"

#include "core/download/errors.hpp"
#include "core/runtime/blocking.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

namespace orv::core::download {

namespace {

// Fetched once: OpenSSL 3 would look the algorithm up again on every digest otherwise.
const EVP_MD* md_of(DigestKind kind) {
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  switch (kind) {
    // The built-in method object stands in when the fetch gave null.
    case DigestKind::sha1: return sha1 != nullptr ? sha1 : EVP_sha1();
    case DigestKind::sha256: return sha256 != nullptr ? sha256 : EVP_sha256();
    case DigestKind::sha512: return sha512 != nullptr ? sha512 : EVP_sha512();
  }
  return EVP_sha1();
}

std::error_code last_error() { return {errno, std::generic_category()}; }

// The context of the last digest that ended on this thread, for the next one: with
// many threads hashing at once, making and freeing a context per digest costs several
// times more than initialising one again.
struct SpareContext {
  EVP_MD_CTX* md = nullptr;
  ~SpareContext() { EVP_MD_CTX_free(md); }
};
thread_local SpareContext spare;

}  // namespace

struct Digest::Ctx {
  // Taking the spare leaves null behind, so a second digest alive on the same thread makes its own
  // context. When both end there, the first to end is kept and the other freed.
  EVP_MD_CTX* md = spare.md != nullptr ? std::exchange(spare.md, nullptr) : EVP_MD_CTX_new();
  ~Ctx() {
    if (md != nullptr && spare.md == nullptr)
      spare.md = md;
    else
      EVP_MD_CTX_free(md);
  }
};

Digest::Digest(DigestKind kind) : ctx_(std::make_unique<Ctx>()) {
  // Init also resets a context that has served another digest, possibly of another kind.
  if (ctx_->md == nullptr || EVP_DigestInit_ex2(ctx_->md, md_of(kind), nullptr) != 1) throw std::bad_alloc();
}

Digest::~Digest() = default;

void Digest::update(std::string_view bytes) { EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size()); }

std::string Digest::hex() {
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // This ends the digest: no update or second hex may follow.
  EVP_DigestFinal_ex(ctx_->md, raw, &len);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(len * 2, '0');
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: byte 0xAF gives "af".
    out[2 * i] = digits[raw[i] >> 4];
    out[2 * i + 1] = digits[raw[i] & 0xF];
  }
  return out;
}

std::string hash_file_hex(const std::filesystem::path& path, DigestKind kind, std::string& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw io_error(last_error());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return hash_fd_hex(fd, kind, buffer);
}

std::string hash_fd_hex(int fd, DigestKind kind, std::string& buffer) {
  Digest digest(kind);
  if (const std::error_code ec = feed_fd(digest, fd, buffer)) throw io_error(ec);
  return digest.hex();
}

std::error_code feed_fd(Digest& digest, int fd, std::string& buffer) {
  constexpr std::size_t read_size = 64 * 1024;
  // The buffer grows here but never shrinks, so one lent for many files is enlarged at most once;
  // a larger one is still read 64 KiB at a time.
  if (buffer.size() < read_size) buffer.resize(read_size);
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), read_size);
    if (n < 0) {
      // A signal interrupted the read before any byte came, so trying again loses nothing.
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return {};
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

runtime::Task<std::string> file_sha1_hex(std::filesystem::path path) {
  // Capturing by reference works because the coroutine frame holds the path until the awaited work
  // ends.
  co_return co_await runtime::spawn_blocking([&path] {
    std::string buffer;
    return hash_file_hex(path, DigestKind::sha1, buffer);
  });
}

runtime::Task<std::string> file_sha256_hex(std::filesystem::path path) {
  co_return co_await runtime::spawn_blocking([&path] {
    std::string buffer;
    return hash_file_hex(path, DigestKind::sha256, buffer);
  });
}

}  // namespace orv::core::download
