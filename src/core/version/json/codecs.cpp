#include "core/version/json/codecs.hpp"

namespace orv::records::json {

v::ArgValue EnumInfo<v::ArgValue>::from_text(TextReader& r) {
  if (r.peek() == '"') return r.read_string();
  return Codec<std::vector<std::string>>::from_text(r);
}

v::GameArg EnumInfo<v::GameArg>::from_text(TextReader& r) {
  if (r.peek() == '"') return r.read_string();
  if (r.peek() == '{') {
    // Tried on a copy: a value that is not a conditional argument is skipped whole below.
    TextReader attempt = r;
    try {
      v::ConditionalArg arg = Codec<v::ConditionalArg>::from_text(attempt);
      r = attempt;
      return arg;
    } catch (const TextError&) {
    }
  }
  r.skip_value();
  throw r.error("data did not match any variant of untagged enum GameArg");
}

}  // namespace orv::records::json
