#include "core/version/json/codecs.hpp"

#include <fmt/format.h>

namespace orv::records::json {

namespace {

// Unit variants are read from a string only; another value is of the wrong type.
std::string read_variant_name(TextReader& r, std::string_view expected) {
  if (r.peek() != '"') throw r.invalid_type_here(expected);
  return r.read_string();
}

}  // namespace

v::RuleAction Codec<v::RuleAction>::from_text(TextReader& r) {
  std::string s = read_variant_name(r, "enum RuleAction");
  if (s == "allow") return v::RuleAction::allow;
  if (s == "disallow") return v::RuleAction::disallow;
  throw r.error(fmt::format("unknown variant `{}`, expected `allow` or `disallow`", s));
}

void Codec<v::RuleAction>::write(std::string& out, v::RuleAction a) {
  out += a == v::RuleAction::allow ? "\"allow\"" : "\"disallow\"";
}

v::VersionType Codec<v::VersionType>::from_text(TextReader& r) {
  std::string s = read_variant_name(r, "enum VersionType");
  if (auto t = v::version_type_from_text(s)) return *t;
  throw r.error(
      fmt::format("unknown variant `{}`, expected one of `release`, `snapshot`, `old_beta`, `old_alpha`", s));
}

void Codec<v::VersionType>::write(std::string& out, v::VersionType t) {
  write_string(out, v::version_type_text(t));
}

v::ArgValue Codec<v::ArgValue>::from_text(TextReader& r) {
  if (r.peek() == '"') return r.read_string();
  return Codec<std::vector<std::string>>::from_text(r);
}

void Codec<v::ArgValue>::write(std::string& out, const v::ArgValue& a) {
  if (const auto* one = std::get_if<std::string>(&a))
    write_string(out, *one);
  else
    Codec<std::vector<std::string>>::write(out, std::get<std::vector<std::string>>(a));
}

v::GameArg Codec<v::GameArg>::from_text(TextReader& r) {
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

void Codec<v::GameArg>::write(std::string& out, const v::GameArg& a) {
  if (const auto* plain = std::get_if<std::string>(&a))
    write_string(out, *plain);
  else
    Codec<v::ConditionalArg>::write(out, std::get<v::ConditionalArg>(a));
}

v::Library Codec<v::Library>::from_text(TextReader& r) { return Codec<v::LibraryRecord>::from_text(r); }

void Codec<v::Library>::write(std::string& out, const v::Library& lib) {
  out += "{\"name\":";
  write_string(out, lib.name);
  out += ",\"downloads\":";
  Codec<std::optional<v::LibraryDownloads>>::write(out, lib.downloads);
  out += ",\"rules\":";
  Codec<std::optional<v::Rules>>::write(out, lib.rules);
  out += ",\"natives\":";
  Codec<std::optional<v::NativesMap>>::write(out, lib.natives);
  if (lib.url) {
    out += ",\"url\":";
    write_string(out, *lib.url);
  }
  out += '}';
}

}  // namespace orv::records::json
