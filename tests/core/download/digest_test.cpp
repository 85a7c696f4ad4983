#include "core/download/digest.hpp"

#include "base/error.hpp"
#include "support/game_mirror.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace orv::core::download {
namespace {

TEST(Digest, Sha512OfChunksAndOfFiles) {
  Digest abc(DigestKind::sha512);
  abc.update("a");
  abc.update("bc");
  EXPECT_EQ(abc.hex(),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");

  // A file longer than one read, and an empty one.
  test::TempDir dir("orvikan-digest");
  const std::string bytes = test::made_bytes(7, 200'000);
  std::ofstream(dir / "big.jar", std::ios::binary) << bytes;
  std::ofstream(dir / "empty.jar", std::ios::binary);
  std::string buffer;
  EXPECT_EQ(hash_file_hex(dir / "big.jar", DigestKind::sha512, buffer), test::sha512_hex(bytes));
  EXPECT_EQ(hash_file_hex(dir / "empty.jar", DigestKind::sha512, buffer), test::sha512_hex(""));

  // A folder opens but does not read: feed_fd gives the reason, the file digest throws it.
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Digest digest(DigestKind::sha512);
  EXPECT_EQ(feed_fd(digest, fd, buffer), std::error_code(EISDIR, std::generic_category()));
  ::close(fd);
  EXPECT_THROW(hash_file_hex(dir.path(), DigestKind::sha512, buffer), Error);
}

}  // namespace
}  // namespace orv::core::download
