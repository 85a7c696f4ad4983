/*
 * Converts bytes to and from the two Base64 alphabets, with lookup tables built at compile time.
 * Both decoders collect six bits per character in an accumulator and emit a byte once eight are
 * waiting, then insist that the leftover bits are zero. They differ in how they refuse text: the
 * URL form throws with the reason, the standard form returns nothing.
 */
#include "base/base64.hpp"

#include "base/error.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>

namespace orv::base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps each byte value to its six-bit number, 'A' to 0 and '_' to 63, and the rest to -1. With 256
// entries, a lookup by unsigned char can't leave the table.
constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return t;
}
constexpr std::array<int, 256> kTable = make_table();

constexpr std::array<int, 256> make_standard_table() {
  std::array<int, 256> t = make_table();
  // Only 62 and 63 differ between the alphabets, so the URL characters are taken out and the
  // standard pair put in.
  t['-'] = t['_'] = -1;
  t['+'] = 62;
  t['/'] = 63;
  return t;
}
constexpr std::array<int, 256> kStandardTable = make_standard_table();

}  // namespace

std::string encode_standard(std::string_view bytes) {
  // Room for the terminating NUL that EVP_EncodeBlock writes. It takes an int length;
  // callers encode small images, far below it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned length leaves out the NUL, so this cuts it off: one byte gets a buffer of 5 and
  // ends as 4 characters.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string encode_url(std::string_view bytes) {
  std::string out;
  // The exact unpadded length: 1, 2 or 3 bytes give 2, 3 or 4 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over its
  // neighbours in `v`.
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // Eight bits need two characters, and the low four bits of the second stay zero, as decode_url
    // demands. "M" gives "TQ".
    std::uint32_t v = at(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
  } else if (rest == 2) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

std::string decode_url(std::string_view text) {
  // Trailing '=' characters are padding, which this form does not allow.
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  // Symbols are checked before padding and length, which decides the error reported: "T=Q" fails
  // on symbol 61 at offset 1, while "TQ==" gets as far as the padding error.
  for (std::size_t i = 0; i < end; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (kTable[c] < 0) throw Error(fmt::format("Invalid symbol {}, offset {}.", c, i));
  }
  if (end != text.size()) throw Error("Invalid padding");
  if (text.size() % 4 == 1) throw Error(fmt::format("Invalid input length: {}", text.size()));

  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    acc = acc << 6 | static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xff);
    }
  }
  // "TQ" leaves four zero bits and passes. "TR" would decode to the same byte but leaves a 1, so
  // it is refused with symbol 82, offset 1.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    std::size_t last = text.size() - 1;
    throw Error(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[last]), last));
  }
  return out;
}

std::optional<std::string> decode_standard(std::string_view text) {
  // Empty text passes and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t end = text.size();
  // At most two '=' are stripped; a third stays in the range and is refused by the table as an
  // unknown character.
  for (int i = 0; i < 2 && end > 0 && text[end - 1] == '='; ++i) --end;
  std::string out;
  out.reserve(end * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = kStandardTable[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xff);
    }
  }
  // One or two '=' stand for 4 or 2 unused bits, which must be zero; a lone character
  // (a length of 4k+1 before the padding) holds no whole byte.
  if (text.size() - end != static_cast<std::size_t>(bits / 2) || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace orv::base64
