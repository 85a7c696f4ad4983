#pragma once
// A UTF-8 character set for this thread (LC_CTYPE only) while the object lives.
// libarchive turns zip entry names into the thread's character set and back; in the "C"
// locale a non-ASCII UTF-8 name comes out as nothing, so readers of entry names hold one
// around libarchive's header calls:
//
//   ScopedUtf8Ctype utf8;
//   archive_read_next_header(a, &entry);
//   const char* name = archive_entry_pathname_utf8(entry);

#include <locale.h>

namespace orv {

class ScopedUtf8Ctype {
 public:
  ScopedUtf8Ctype() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8) old_ = uselocale(utf8);
  }
  ~ScopedUtf8Ctype() {
    if (old_) uselocale(old_);
  }
  ScopedUtf8Ctype(const ScopedUtf8Ctype&) = delete;
  ScopedUtf8Ctype& operator=(const ScopedUtf8Ctype&) = delete;

 private:
  locale_t old_ = nullptr;
};

}  // namespace orv
