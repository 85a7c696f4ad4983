#include "core/instance/names.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/text.hpp"

#include <cstdint>

namespace orv::core::instance {

namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f ||
         cp == 0x3000;
}

// The code point of the UTF-8 sequence starting at text[i] and its length; a byte that
// starts no valid sequence counts as one non-space character.
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  const std::size_t n = orv::text::utf8_sequence_length(text, i);
  if (n == 0) return {0xfffd, 1};
  const auto c = static_cast<unsigned char>(text[i]);
  std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
  return {cp, n};
}

}  // namespace

std::string trim_name(std::string_view name) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last character that is not white space
  bool leading = true;
  for (std::size_t i = 0; i < name.size();) {
    auto [cp, n] = decode_at(name, i);
    if (!is_white_space(cp)) {
      if (leading) begin = i;
      leading = false;
      end = i + n;
    }
    i += n;
  }
  return leading ? std::string() : std::string(name.substr(begin, end - begin));
}

void check_instance_name(std::string_view name) {
  if (!fs::is_plain_name(name) || trim_name(name).empty()) throw Error(invalid_name_text(name));
}

std::string invalid_name_text(std::string_view name) {
  return "Ungültiger Instanzname \"" + std::string(name) +
         "\". Der Name darf nicht leer, \".\" oder \"..\" sein und kein /, \\ oder : enthalten.";
}

std::string name_clash_text(std::string_view name) {
  return "Eine Instance mit dem Namen \"" + std::string(name) +
         "\" existiert bereits. Bitte wähle einen anderen Namen.";
}

std::string not_found_text(std::string_view id) { return "Instance " + std::string(id) + " not found"; }

std::string running_text(std::string_view name, std::string_view action) {
  return "Die Instance \"" + std::string(name) + "\" läuft gerade. Bitte beende das Spiel, bevor du sie " +
         std::string(action) + ".";
}

}  // namespace orv::core::instance
