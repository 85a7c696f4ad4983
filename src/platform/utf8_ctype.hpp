#pragma once
// A UTF-8 character set for this thread while the object lives.
// libarchive turns zip entry names into the thread's character set and back; in the "C"
// locale a non-ASCII UTF-8 name comes out as nothing, so readers of entry names hold one
// around libarchive's header calls:
//
//   platform::ScopedUtf8Ctype utf8;
//   archive_read_next_header(a, &entry);
//   const char* name = archive_entry_pathname_utf8(entry);

namespace orv::platform {

class ScopedUtf8Ctype {
 public:
  ScopedUtf8Ctype();
  ~ScopedUtf8Ctype();
  ScopedUtf8Ctype(const ScopedUtf8Ctype&) = delete;
  ScopedUtf8Ctype& operator=(const ScopedUtf8Ctype&) = delete;

 private:
  void* old_ = nullptr;  // the thread's setting before, to put back
};

}  // namespace orv::platform
