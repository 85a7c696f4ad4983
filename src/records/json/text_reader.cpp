/*
 * Parses JSON text in one forward pass into strings, numbers, booleans or a nlohmann::json tree,
 * and reports failures with a line and column. The methods share one cursor, index_: peek() skips
 * whitespace and shows the next byte, while eat() and next_char() consume it. A compound goes
 * through open(), then next_key() with read_colon(), or next_element(), ahead of its values, then
 * close(). error() points at the last consumed byte and peek_error() at the next one, so moving a
 * read across a throw changes the reported column.
 */
#include "records/json/text_reader.hpp"

#include "base/text.hpp"
#include "records/json/error_text.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace orv::records::json {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point up to 0x10ffff that is not a surrogate; parse_escape() rejects lone
// surrogates before calling. For example 0x20ac takes the three-byte branch and gives e2 82 ac.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

}  // namespace

TextError::TextError(std::string message, Position at) : message_(std::move(message)) {
  place(at);
}

void TextError::place(Position at) {
  // The first position wins: an error placed by an inner compound keeps its place while the
  // enclosing ones rethrow it.
  if (position_) return;
  position_ = at;
  full_ = fmt::format("{} at line {} column {}", message_, at.line, at.column);
}

// Skipping whitespace moves index_, so even a peek that consumes no token shifts what position()
// reports. Code inside a token must use next_char() or index_ directly, since whitespace counts
// there.
std::optional<char> TextReader::peek() {
  while (index_ < text_.size() && is_ws(text_[index_])) ++index_;
  if (index_ == text_.size()) return std::nullopt;
  return text_[index_];
}

std::optional<char> TextReader::next_char() {
  if (index_ == text_.size()) return std::nullopt;
  return text_[index_++];
}

static Position position_of(std::string_view text, std::size_t i) {
  auto nl = text.substr(0, i).rfind('\n');
  std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
  std::size_t line = 1;
  for (std::size_t k = 0; k < start; ++k) line += text[k] == '\n';
  return {line, i - start};
}

Position TextReader::position() const { return position_of(text_, index_); }
Position TextReader::peek_position() const {
  // One past the cursor makes the next byte count as consumed; the clamp keeps the end of the text
  // from reporting a column beyond it.
  return position_of(text_, std::min(text_.size(), index_ + 1));
}

TextError& TextReader::place(TextError& e) const {
  if (!e.position()) e.place(position());
  return e;
}

// The caller has consumed the first letter. A wrong byte is consumed before the throw, so the
// error points at it. What follows the word is not looked at: in "nullx" the x is left for the
// next read.
void TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    auto c = next_char();
    if (!c) throw error("EOF while parsing a value");
    if (*c != expected) throw error("expected ident");
  }
}

std::uint16_t TextReader::hex_escape() {
  if (index_ + 4 > text_.size()) {
    // Moving to the end places the error at the last byte of the text rather than at the start of
    // the cut-off escape.
    index_ = text_.size();
    throw error("EOF while parsing a string");
  }
  std::uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    int v = hex_value(text_[index_++]);
    if (v < 0) throw error("invalid escape");
    n = static_cast<std::uint16_t>((n << 4) + v);
  }
  return n;
}

void TextReader::parse_escape(std::string& out, bool keep) {
  auto c = next_char();
  if (!c) throw error("EOF while parsing a string");
  switch (*c) {
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    case '/': out += '/'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'u': break;
    default: throw error("invalid escape");
  }
  std::uint32_t n = hex_escape();
  if (!keep) return;
  if (n >= 0xdc00 && n <= 0xdfff) throw error("lone leading surrogate in hex escape");
  if (n >= 0xd800 && n <= 0xdbff) {
    for (char want : {'\\', 'u'}) {
      if (index_ == text_.size()) throw error("EOF while parsing a string");
      if (text_[index_] != want) {
        // Consumes the mismatching byte so that error() points at it.
        ++index_;
        throw error("unexpected end of hex escape");
      }
      ++index_;
    }
    std::uint32_t n2 = hex_escape();
    if (n2 < 0xdc00 || n2 > 0xdfff) throw error("lone leading surrogate in hex escape");
    n = (((n - 0xd800) << 10) | (n2 - 0xdc00)) + 0x10000;
  }
  append_utf8(out, n);
}

std::string TextReader::parse_string_body(bool keep) {
  std::string out;
  std::size_t start = index_;
  for (;;) {
    // Plain bytes are passed over as a run and appended in one piece at the next quote or
    // backslash. The unsigned cast matters where char is signed: without it bytes from 0x80 up
    // would compare as negative and be taken for control characters.
    while (index_ < text_.size() && text_[index_] != '"' && text_[index_] != '\\' &&
           static_cast<unsigned char>(text_[index_]) >= 0x20)
      ++index_;
    if (index_ == text_.size()) throw error("EOF while parsing a string");
    char c = text_[index_];
    if (c == '"') {
      if (keep) out.append(text_.substr(start, index_ - start));
      ++index_;
      // Checked once on the whole decoded string, after the quote is consumed, so the error points
      // at the closing quote. Skipped strings do not get this check.
      if (keep && !orv::text::is_utf8(out)) throw error("invalid unicode code point");
      return out;
    }
    if (c == '\\') {
      if (keep) out.append(text_.substr(start, index_ - start));
      ++index_;
      parse_escape(out, keep);
      // The next run begins after the escape; otherwise its raw text would be copied along with
      // the decoded character.
      start = index_;
      continue;
    }
    ++index_;
    throw error("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// The caller must have seen '-' or a digit, as the first byte is read without a bounds check. The
// grammar is checked by hand first because from_chars is looser than JSON, accepting leading zeros
// for instance.
Number TextReader::parse_number_here(bool keep) {
  std::size_t begin = index_;
  bool negative = text_[index_] == '-';
  if (negative) ++index_;
  auto first = next_char();
  if (!first) throw error("EOF while parsing a value");
  if (*first == '0') {
    if (index_ < text_.size() && is_digit(text_[index_])) throw peek_error("invalid number");
  } else if (is_digit(*first)) {
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  } else {
    throw error("invalid number");
  }
  std::size_t int_end = index_;
  bool is_float = false;
  if (index_ < text_.size() && text_[index_] == '.') {
    is_float = true;
    ++index_;
    std::size_t digits = index_;
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    if (index_ == digits) {
      if (index_ < text_.size()) throw peek_error("invalid number");
      throw peek_error("EOF while parsing a value");
    }
  }
  long long exponent = 0;
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    is_float = true;
    ++index_;
    bool exp_negative = false;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) {
      exp_negative = text_[index_] == '-';
      ++index_;
    }
    auto d = next_char();
    if (!d) throw error("EOF while parsing a value");
    if (!is_digit(*d)) throw error("invalid number");
    exponent = *d - '0';
    while (index_ < text_.size() && is_digit(text_[index_])) {
      // Stops growing once it reaches 100000, so a long run of exponent digits cannot overflow,
      // yet the value stays far outside the range of a double. Remaining digits are still
      // consumed.
      if (exponent < 100000) exponent = exponent * 10 + (text_[index_] - '0');
      ++index_;
    }
    if (exp_negative) exponent = -exponent;
  }
  // The zero is only a placeholder. Range is not checked on this path, so a skipped 1e999 passes
  // while a read one fails.
  if (!keep) return std::uint64_t{0};
  std::string_view token = text_.substr(begin, index_ - begin);
  // The sign is removed because from_chars takes no minus for an unsigned type; it is put back on
  // each return path.
  std::string_view magnitude = negative ? token.substr(1) : token;
  if (!is_float) {
    std::uint64_t u = 0;
    auto [p, ec] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), u);
    if (ec == std::errc{}) {
      if (!negative) return u;
      // An integer has no negative zero, so "-0" becomes a double to keep its sign.
      if (u == 0) return -0.0;
      // The bound admits -9223372036854775808, whose magnitude is one more than the largest int64.
      // Subtracting from 0 wraps in unsigned arithmetic: for 5 it gives 2^64 - 5, which casts to
      // -5. Larger magnitudes fall through to the double conversion.
      if (u <= std::uint64_t{1} << 63) return static_cast<std::int64_t>(0 - u);
    }
  }
  double value = 0;
  auto [p, ec] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Decimal exponent of the leading digit decides between overflow and underflow.
    std::string_view int_digits = text_.substr(begin + (negative ? 1 : 0), int_end - begin - (negative ? 1 : 0));
    // from_chars reports overflow and underflow with the same code. 1e400 gives 1 + 400 > 0 and is
    // an error; 1e-400 gives 1 - 400 and becomes zero.
    long long lead = int_digits != "0" ? static_cast<long long>(int_digits.size()) : 0;
    if (lead + exponent > 0) throw error("number out of range");
    value = 0;
  } else if (std::isinf(value)) {
    throw error("number out of range");
  }
  return negative ? -value : value;
}

// A scalar is parsed in full so that the error lands on its last byte, and a malformed one throws
// its own syntax error instead of returning. A bracket is left unconsumed, so the place is the
// byte before it.
TextError TextReader::invalid_type_here(std::string_view expected) {
  auto c = peek();
  if (!c) return peek_error("EOF while parsing a value");
  std::string found;
  switch (*c) {
    case 'n': eat(); parse_ident("ull"); found = found_null(); break;
    case 't': eat(); parse_ident("rue"); found = found_bool(true); break;
    case 'f': eat(); parse_ident("alse"); found = found_bool(false); break;
    case '"': eat(); found = found_string(parse_string_body(true)); break;
    case '[': found = found_sequence(); break;
    case '{': found = found_map(); break;
    default: {
      if (*c != '-' && !is_digit(*c)) return peek_error("expected value");
      Number n = parse_number_here();
      if (auto* u = std::get_if<std::uint64_t>(&n)) found = found_unsigned(*u);
      else if (auto* i = std::get_if<std::int64_t>(&n)) found = found_signed(*i);
      else found = found_float(std::get<double>(n));
    }
  }
  TextError e(invalid_type(found, expected));
  place(e);
  return e;
}

std::string TextReader::read_string(std::string_view expected) {
  auto c = peek();
  if (!c) throw peek_error("EOF while parsing a value");
  if (*c != '"') throw invalid_type_here(expected);
  eat();
  return parse_string_body(true);
}

bool TextReader::read_bool(std::string_view expected) {
  auto c = peek();
  if (!c) throw peek_error("EOF while parsing a value");
  if (*c == 't') {
    eat();
    parse_ident("rue");
    return true;
  }
  if (*c == 'f') {
    eat();
    parse_ident("alse");
    return false;
  }
  throw invalid_type_here(expected);
}

// At the end of the text this returns false rather than failing, leaving the next read to report
// it. A word that starts with n but is not null throws.
bool TextReader::read_null() {
  auto c = peek();
  if (c != 'n') return false;
  eat();
  parse_ident("ull");
  return true;
}

Number TextReader::read_number(std::string_view expected) {
  auto c = peek();
  if (!c) throw peek_error("EOF while parsing a value");
  if (*c != '-' && !is_digit(*c)) throw invalid_type_here(expected);
  return parse_number_here();
}

// The kind of number decides the text: -5 is an invalid value, whereas 1.0 and -0 are floating
// point and so an invalid type.
std::uint64_t TextReader::read_u64(std::string_view expected) {
  Number n = read_number(expected);
  if (auto* u = std::get_if<std::uint64_t>(&n)) return *u;
  if (auto* i = std::get_if<std::int64_t>(&n)) throw error(invalid_value(found_signed(*i), expected));
  throw error(invalid_type(found_float(std::get<double>(n)), expected));
}

std::uint32_t TextReader::read_u32(std::string_view expected) {
  Number n = read_number(expected);
  if (auto* u = std::get_if<std::uint64_t>(&n)) {
    // Compared at 64 bits, before the cast could drop the high bits.
    if (*u > std::numeric_limits<std::uint32_t>::max())
      throw error(invalid_value(found_unsigned(*u), expected));
    return static_cast<std::uint32_t>(*u);
  }
  if (auto* i = std::get_if<std::int64_t>(&n)) throw error(invalid_value(found_signed(*i), expected));
  throw error(invalid_type(found_float(std::get<double>(n)), expected));
}

std::int64_t TextReader::read_i64(std::string_view expected) {
  Number n = read_number(expected);
  if (auto* u = std::get_if<std::uint64_t>(&n)) {
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw error(invalid_value(found_unsigned(*u), expected));
    return static_cast<std::int64_t>(*u);
  }
  if (auto* i = std::get_if<std::int64_t>(&n)) return *i;
  throw error(invalid_type(found_float(std::get<double>(n)), expected));
}

double TextReader::read_f64(std::string_view expected) {
  Number n = read_number(expected);
  if (auto* u = std::get_if<std::uint64_t>(&n)) return static_cast<double>(*u);
  if (auto* i = std::get_if<std::int64_t>(&n)) return static_cast<double>(*i);
  return std::get<double>(n);
}

void TextReader::open(Shape) {
  // Starting from 128, the 128th open level brings the count to zero and fails, so 127 are
  // allowed. The throw comes before eat() to point at the bracket. read_compound() gives the level
  // back once the body has succeeded.
  if (--remaining_depth_ == 0) throw peek_error("recursion limit exceeded");
  eat();
}

// Also catches a body that stopped before the last member. In an array the comma is consumed
// first, so the error points at what follows it; in an object it points at the comma itself.
void TextReader::close(Shape shape) {
  auto c = peek();
  if (shape == Shape::object) {
    if (c == '}') return eat();
    if (c == ',') throw peek_error("trailing comma");
    if (c) throw peek_error("trailing characters");
    throw peek_error("EOF while parsing an object");
  }
  if (c == ']') return eat();
  if (c == ',') {
    eat();
    if (peek() == ']') throw peek_error("trailing comma");
    throw peek_error("trailing characters");
  }
  if (c) throw peek_error("trailing characters");
  throw peek_error("EOF while parsing a list");
}

// Only moves the cursor and never throws, so the error being handled is not replaced. The new
// place matters just for errors raised without a position.
void TextReader::close_after_error(Shape shape) {
  // Mirrors what closing does before it would fail, so the place of the error matches.
  auto c = peek();
  if (shape == Shape::object) {
    if (c == '}') eat();
  } else if (c == ']') {
    eat();
  } else if (c == ',') {
    eat();
    peek();
  }
}

std::optional<std::string> TextReader::next_key(Members& m) {
  auto c = peek();
  if (c == '}') return std::nullopt;
  // A comma before the first key does not match here; it falls through and is refused as "key must
  // be a string".
  if (c == ',' && !m.first) {
    eat();
    c = peek();
  } else if (c) {
    if (!m.first) throw peek_error("expected `,` or `}`");
    m.first = false;
  } else {
    throw peek_error("EOF while parsing an object");
  }
  if (c == '"') {
    eat();
    return parse_string_body(true);
  }
  if (c == '}') throw peek_error("trailing comma");
  if (c) throw peek_error("key must be a string");
  throw peek_error("EOF while parsing a value");
}

void TextReader::read_colon() {
  auto c = peek();
  if (c == ':') return eat();
  if (c) throw peek_error("expected `:`");
  throw peek_error("EOF while parsing an object");
}

bool TextReader::next_element(Members& m) {
  auto c = peek();
  if (!c) throw peek_error("EOF while parsing a list");
  if (*c == ']') return false;
  // The first element needs no separator. In "[,1]" this returns true and leaves the comma for the
  // value read to deal with.
  if (m.first) {
    m.first = false;
    return true;
  }
  if (*c != ',') throw peek_error("expected `,` or `]`");
  eat();
  auto d = peek();
  if (d == ']') throw peek_error("trailing comma");
  if (!d) throw peek_error("EOF while parsing a value");
  return true;
}

// The stack holds the opening brackets of the enclosing skipped containers. The container being
// worked on is held in current, off the stack, until it is pushed back just before its next value.
// For "[1]" the bracket is pushed, 1 is read, the bracket is popped, and "]" with an empty stack
// ends the skip.
void TextReader::skip_value() {
  // Iterative, so deep nesting in skipped values costs no stack.
  std::vector<char> stack;
  for (;;) {
    auto c = peek();
    if (!c) throw peek_error("EOF while parsing a value");
    std::optional<char> frame;
    switch (*c) {
      case 'n': eat(); parse_ident("ull"); break;
      case 't': eat(); parse_ident("rue"); break;
      case 'f': eat(); parse_ident("alse"); break;
      case '"': eat(); parse_string_body(false); break;
      case '[':
      case '{':
        // Skipped values count toward the nesting limit like read ones.
        if (remaining_depth_ - static_cast<int>(stack.size()) - 1 <= 0) throw peek_error("recursion limit exceeded");
        eat();
        frame = *c;
        break;
      default:
        if (*c != '-' && !is_digit(*c)) throw peek_error("expected value");
        parse_number_here(false);
    }
    bool accept_comma;
    char current;
    if (frame) {
      // A container just opened may close at once or start a member, but may not have a comma yet.
      accept_comma = false;
      current = *frame;
    } else {
      if (stack.empty()) return;
      accept_comma = true;
      current = stack.back();
      stack.pop_back();
    }
    for (;;) {
      auto d = peek();
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      // The closed container is itself a finished value of its parent, so the loop goes on with
      // the parent, where a comma or another closing bracket may follow.
      if ((d == ']' && current == '[') || (d == '}' && current == '{')) {
        eat();
        if (stack.empty()) return;
        current = stack.back();
        stack.pop_back();
        accept_comma = true;
        continue;
      }
      if (d) {
        if (accept_comma)
          throw peek_error(current == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        break;
      }
      throw peek_error(current == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
    }
    // A member's key and colon are consumed here, so the outer loop always starts at a value. A
    // brace after a comma therefore fails as "key must be a string", not as the trailing comma
    // next_key() reports.
    if (current == '{') {
      auto k = peek();
      if (!k) throw peek_error("EOF while parsing an object");
      if (*k != '"') throw peek_error("key must be a string");
      eat();
      parse_string_body(false);
      auto colon = peek();
      if (!colon) throw peek_error("EOF while parsing an object");
      if (*colon != ':') throw peek_error("expected `:`");
      eat();
    }
    stack.push_back(current);
  }
}

nlohmann::json TextReader::read_value() { return read_value_at(0); }

// Recurses once per nested compound; the limit in open() bounds the stack used.
nlohmann::json TextReader::read_value_at(int depth) {
  auto c = peek();
  if (!c) throw peek_error("EOF while parsing a value");
  switch (*c) {
    case 'n': eat(); parse_ident("ull"); return nullptr;
    case 't': eat(); parse_ident("rue"); return true;
    case 'f': eat(); parse_ident("alse"); return false;
    case '"': eat(); return parse_string_body(true);
    case '[':
    case '{':
      return read_compound("any valid JSON value", [&](Shape shape) {
        // The container is created explicitly because a default json is null, which is what an
        // empty "{}" or "[]" would otherwise become.
        nlohmann::json out = shape == Shape::object ? nlohmann::json::object()
                                                    : nlohmann::json::array();
        Members m;
        if (shape == Shape::object) {
          while (auto key = next_key(m)) {
            read_colon();
            out[*key] = read_value_at(depth + 1);
          }
        } else {
          while (next_element(m)) out.push_back(read_value_at(depth + 1));
        }
        return out;
      });
    default: {
      if (*c != '-' && !is_digit(*c)) throw peek_error("expected value");
      Number n = parse_number_here();
      // Returned by kind, so integers keep all 64 bits instead of passing through a double.
      if (auto* u = std::get_if<std::uint64_t>(&n)) return *u;
      if (auto* i = std::get_if<std::int64_t>(&n)) return *i;
      return std::get<double>(n);
    }
  }
}

void TextReader::finish() {
  if (peek()) throw peek_error("trailing characters");
}

}  // namespace orv::records::json
