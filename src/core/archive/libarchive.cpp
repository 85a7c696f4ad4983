#include "core/archive/libarchive.hpp"

#include "base/error.hpp"

#include <archive.h>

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

}  // namespace orv::core::archive
