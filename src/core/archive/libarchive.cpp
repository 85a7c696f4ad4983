/*
 * Thin helpers over libarchive's C calls that turn null results into an exception or plain text,
 * and entry names into checked relative paths.
 */
#include "core/archive/libarchive.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"

#include <archive.h>
#include <archive_entry.h>

namespace orv::core::archive {

void ReadFree::operator()(::archive* a) const { archive_read_free(a); }

ReadHandle new_reader() {
  ReadHandle a(archive_read_new());
  if (!a) throw Error("out of memory");
  return a;
}

std::string error_text(::archive* a) {
  const char* s = archive_error_string(a);
  return s ? s : "unknown archive error";
}

std::string entry_name(archive_entry* e) {
  const char* name = archive_entry_pathname_utf8(e);
  // The name as stored is the fallback when libarchive has no UTF-8 form to give.
  if (!name) name = archive_entry_pathname(e);
  return name ? name : "";
}

std::optional<std::string> relative_entry_path(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  // Tested after the trimming: "././a/" has become "a" by now, and "./" has become empty.
  if (name.empty() || name == ".") return std::string();
  return fs::checked_relative(name);
}

}  // namespace orv::core::archive
