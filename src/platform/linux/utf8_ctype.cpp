#include "platform/utf8_ctype.hpp"

#include <locale.h>

namespace orv::platform {

// Only LC_CTYPE, only this thread: uselocale leaves the process's locale alone.
ScopedUtf8Ctype::ScopedUtf8Ctype() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8) old_ = uselocale(utf8);
}

ScopedUtf8Ctype::~ScopedUtf8Ctype() {
  if (old_) uselocale(static_cast<locale_t>(old_));
}

}  // namespace orv::platform
