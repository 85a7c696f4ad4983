#include "core/version/json/readers.hpp"
#include "core/version/json/struct_reader.hpp"

namespace orv::core::version::json {

namespace {

constexpr std::array<Field, 4> kArtifactFields{{{"path", true}, {"sha1", true}, {"size", true}, {"url", true}}};
constexpr std::array<Field, 2> kDownloadsFields{{{"artifact", false}, {"classifiers", false}}};
constexpr std::array<Field, 5> kLibraryFields{
    {{"name", true}, {"downloads", false}, {"rules", false}, {"natives", false}, {"url", false}}};
constexpr std::array<Field, 2> kArgumentsFields{{{"game", true}, {"jvm", true}}};
constexpr std::array<Field, 2> kConditionalFields{{{"rules", true}, {"value", true}}};

LibraryArtifact read_artifact(TextReader& r) {
  LibraryArtifact a;
  read_struct(r, "LibraryArtifact", kArtifactFields, [&](std::size_t i) {
    if (i == 2)
      a.size = r.read_u64();
    else
      (i == 0 ? a.path : i == 1 ? a.sha1 : a.url) = r.read_string();
  });
  return a;
}

LibraryDownloads read_downloads(TextReader& r) {
  LibraryDownloads d;
  read_struct(r, "LibraryDownloads", kDownloadsFields, [&](std::size_t i) {
    if (i == 0)
      d.artifact = read_optional(r, read_artifact);
    else
      d.classifiers = read_optional(r, [](TextReader& rr) { return read_map(rr, read_artifact); });
  });
  return d;
}

// Multiple (a list of strings, maybe empty) or Single (one string); anything else fails.
ArgValue read_arg_value(TextReader& r) {
  if (r.peek() == '"') return r.read_string();
  return read_list(r, read_text);
}

// The conditional form: an object with "rules" and "value", both required values.
ConditionalArg read_conditional(TextReader& r) {
  if (r.peek() != '{') throw r.peek_error("not an object");
  ConditionalArg arg;
  read_struct(r, "ConditionalArg", kConditionalFields, [&](std::size_t i) {
    if (i == 0)
      arg.rules = read_rules(r);
    else
      arg.value = read_arg_value(r);
  });
  return arg;
}

}  // namespace

Library read_library(TextReader& r) {
  Library lib;
  read_struct(r, "Library", kLibraryFields, [&](std::size_t i) {
    switch (i) {
      case 0: lib.name = r.read_string(); break;
      case 1: lib.downloads = read_optional(r, read_downloads); break;
      case 2: lib.rules = read_optional(r, read_rules); break;
      case 3: lib.natives = read_optional(r, [](TextReader& rr) { return read_map(rr, read_text); }); break;
      default: lib.url = read_optional(r, read_text);
    }
  });
  return lib;
}

GameArg read_game_arg(TextReader& r) {
  if (r.peek() == '"') return r.read_string();
  // Tried on a copy, so a value of another shape is skipped whole and then refused.
  TextReader attempt = r;
  try {
    ConditionalArg arg = read_conditional(attempt);
    r = attempt;
    return arg;
  } catch (const TextError&) {
  }
  r.skip_value();
  throw r.error("data did not match any variant of untagged enum GameArg");
}

Arguments read_arguments(TextReader& r) {
  Arguments a;
  read_struct(r, "Arguments", kArgumentsFields, [&](std::size_t i) {
    (i == 0 ? a.game : a.jvm) = read_list(r, read_game_arg);
  });
  return a;
}

}  // namespace orv::core::version::json
