#pragma once
// What every reader over libarchive shares: a handle that frees its reader, the
// reader's last error as text, and entry names. (Outside this namespace, name libarchive's type as
// ::archive: the namespace of this folder has the same name.)

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct archive;
struct archive_entry;

namespace orv::core::archive {

struct ReadFree {
  void operator()(::archive* a) const;
};
using ReadHandle = std::unique_ptr<::archive, ReadFree>;

// A new reader; throws orv::Error "out of memory" when none can be made.
ReadHandle new_reader();

// The reader's last error, or "unknown archive error" when it has none.
std::string error_text(::archive* a);

// The entry's name, as UTF-8 where the archive gives it so (read it under a
// platform::ScopedUtf8Ctype); empty when it has none.
std::string entry_name(archive_entry* e);

// An entry name as a path below the archive's top, checked with fs::checked_relative:
// leading "./" and trailing "/" dropped, empty for the top itself ("", ".", "./"),
// nothing for a name that would leave it.
std::optional<std::string> relative_entry_path(std::string_view name);

}  // namespace orv::core::archive
