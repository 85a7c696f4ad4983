#pragma once
// TextReader: a small pull reader of JSON text that knows its line and column, for the
// readers of web-service answers and files (loader profiles, version files, asset indexes,
// pack manifests). Its error texts are those of the strict reader the records are worded
// after: "EOF while parsing a value", "trailing characters", "trailing comma",
// "expected `,` or `}`", "invalid type: null, expected a string", each followed by
// " at line L column C" (1-based line; column = byte column of the character where
// reading stopped).
//
// How to use it:
//   TextReader r(text);               // a view: `text` must outlive the reader
//   auto profile = read_profile(r);   // your reader, built from the calls below
//   r.finish();                       // only whitespace may follow the value
// or, for a record with a field table (records/json/record.hpp), simply
//   auto v = parse_text<LoaderVersion>(text);   // throws orv::Error with the full text
//
// Inside a reader:
//   - Scalars: read_string(exp), read_bool(exp), read_u64(exp), read_u32(exp),
//     read_i64(exp), read_f64(exp), read_null() (true and consumed when the next value is
//     null). `exp` is the expectation named in an invalid-type text ("a string", "u64").
//   - Compound values: read_compound(exp, body) (read_array / read_object for one shape). It consumes "{" or "[" (any other value
//     fails with invalid type and `exp`), calls body(Shape), consumes the closing bracket
//     and gives errors raised inside body the place where reading stopped.
//     Inside body, walk members with a Members cursor:
//       Members m;
//       while (auto key = r.next_key(m)) { r.read_colon(); ...read or r.skip_value(); }
//       while (r.next_element(m)) { ...read one element... }
//   - skip_value() skips any well-formed value (its nesting counts toward the limit of
//     127 levels like a read one); read_value() parses one into a tree
//     (nlohmann::json: keys sorted, the later of two equal keys kept) for readers that
//     must look at a value before they know its type; read it with the value readers.
//   - Errors: throw r.error(msg) / r.peek_error(msg) for syntax-like failures at the
//     current place, or a plain TextError(msg) from inside read_compound's body (it gets
//     its place when it leaves the compound). Texts for messages: records/json/error_text.hpp.
// TextError::what() is the full text; parse functions turn it into orv::Error.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::records::json {

struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

// A failed text read. Without a position until the compound it was raised in is left.
class TextError : public std::exception {
 public:
  explicit TextError(std::string message) : message_(std::move(message)), full_(message_) {}
  TextError(std::string message, Position at);

  const std::string& message() const { return message_; }
  const std::optional<Position>& position() const { return position_; }
  void place(Position at);  // sets the position unless it has one
  const char* what() const noexcept override { return full_.c_str(); }

 private:
  std::string message_;
  std::optional<Position> position_;
  std::string full_;
};

// A number as the text wrote it: non-negative integer, negative integer, or floating point
// (anything with a fraction or an exponent, "-0", and integers beyond 64 bits).
using Number = std::variant<std::uint64_t, std::int64_t, double>;

enum class Shape { object, array };

// Cursor state of one object or array while its members are walked.
struct Members {
  bool first = true;
};

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips whitespace (space, tab, line feed, carriage return); the next byte, if any.
  std::optional<char> peek();
  void eat() { ++index_; }

  Position position() const;       // where reading stopped: the last byte consumed
  Position peek_position() const;  // the next byte
  TextError error(std::string message) const { return TextError(std::move(message), position()); }
  TextError peek_error(std::string message) const {
    return TextError(std::move(message), peek_position());
  }
  // Gives `e` the current position unless it has one, and returns it.
  TextError& place(TextError& e) const;

  // Scalars. Each fails with "EOF while parsing a value" at the end of the text and with
  // the invalid-type text naming `expected` for a value of another kind.
  std::string read_string(std::string_view expected = "a string");
  bool read_bool(std::string_view expected = "a boolean");
  std::uint64_t read_u64(std::string_view expected = "u64");
  std::uint32_t read_u32(std::string_view expected = "u32");
  std::int64_t read_i64(std::string_view expected = "i64");
  double read_f64(std::string_view expected = "f64");
  Number read_number(std::string_view expected);
  // True (and the null consumed) when the next value is null; else nothing is consumed.
  bool read_null();

  template <class Body>
  auto read_compound(std::string_view expected, Body&& body) -> decltype(body(Shape::object));
  // The same for one shape only; the other fails with invalid type ("map", "sequence").
  template <class Body>
  auto read_array(std::string_view expected, Body&& body) -> decltype(body(Shape::array)) {
    if (peek() == '{') throw invalid_type_here(expected);
    return read_compound(expected, std::forward<Body>(body));
  }
  template <class Body>
  auto read_object(std::string_view expected, Body&& body) -> decltype(body(Shape::object)) {
    if (peek() == '[') throw invalid_type_here(expected);
    return read_compound(expected, std::forward<Body>(body));
  }

  // Object members: the next key, or nothing at the closing brace (left for
  // read_compound). Errors: "expected `,` or `}`", "trailing comma", "key must be a string".
  std::optional<std::string> next_key(Members& m);
  void read_colon();
  // Array elements: true when another element follows ("trailing comma" on ",]").
  bool next_element(Members& m);

  void skip_value();
  nlohmann::json read_value();

  // The whole text must hold one value: only whitespace may follow.
  void finish();

  // The invalid-type error for the value that starts here; consumes a scalar value.
  TextError invalid_type_here(std::string_view expected);

 private:
  void open(Shape shape);
  void close(Shape shape);
  void close_after_error(Shape shape);
  void parse_ident(std::string_view rest);
  // After the opening quote: the decoded text (`keep` false only checks and skips it).
  std::string parse_string_body(bool keep);
  void parse_escape(std::string& out, bool keep);
  std::uint16_t hex_escape();
  // At '-' or a digit: scans one number; converts it when `keep`.
  Number parse_number_here(bool keep = true);
  std::optional<char> next_char();
  nlohmann::json read_value_at(int depth);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = 128;
};

template <class Body>
auto TextReader::read_compound(std::string_view expected, Body&& body)
    -> decltype(body(Shape::object)) {
  auto c = peek();
  if (!c) throw peek_error("EOF while parsing a value");
  if (*c != '{' && *c != '[') {
    auto e = invalid_type_here(expected);
    throw place(e);
  }
  Shape shape = *c == '{' ? Shape::object : Shape::array;
  open(shape);
  if constexpr (std::is_void_v<decltype(body(shape))>) {
    try {
      body(shape);
    } catch (TextError& e) {
      close_after_error(shape);
      throw place(e);
    }
    ++remaining_depth_;
    close(shape);
  } else {
    std::optional<decltype(body(shape))> result;
    try {
      result.emplace(body(shape));
    } catch (TextError& e) {
      close_after_error(shape);
      throw place(e);
    }
    ++remaining_depth_;
    close(shape);
    return std::move(*result);
  }
}

}  // namespace orv::records::json
