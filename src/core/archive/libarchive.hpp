#pragma once
// What every reader over libarchive shares: a handle that frees its reader, and the
// reader's last error as text. (Outside this namespace, name libarchive's type as
// ::archive: the namespace of this folder has the same name.)

#include <memory>
#include <string>

struct archive;

namespace orv::core::archive {

struct ReadFree {
  void operator()(::archive* a) const;
};
using ReadHandle = std::unique_ptr<::archive, ReadFree>;

// A new reader; throws orv::Error "out of memory" when none can be made.
ReadHandle new_reader();

// The reader's last error, or "unknown archive error" when it has none.
std::string error_text(::archive* a);

}  // namespace orv::core::archive
