/*
 * Feeds JSON texts to a TextReader and compares what comes back, either the value or the exact
 * error text with its line and column. A table row pairs an input with the wanted text, and one
 * helper turns success and failure alike into a string, so both go through the same comparison.
 * What varies is the read step: skipping a value, reading a scalar of one type, or reading a small
 * record member by member.
 */
#include "records/json/text_reader.hpp"

#include "records/json/error_text.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace orv::records::json {
namespace {

// finish runs inside the try, after the read, so leftover text fails the row: for `{} {}` the read
// takes the first object and finish reports column 4. The `ok ` prefix keeps a value apart from an
// error text.
std::string outcome(std::string_view text, const std::function<std::string(TextReader&)>& read) {
  TextReader r(text);
  try {
    std::string got = read(r);
    r.finish();
    return "ok " + got;
  } catch (const TextError& e) {
    return e.what();
  }
}

std::string skip(TextReader& r) {
  r.skip_value();
  return "";
}

TEST(TextReader, SyntaxErrorsWhileSkipping) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"{\"a\": [1, {\"b\": null}], \"c\": \"x\"}", "ok "},
      {"[1,]", "expected value at line 1 column 4"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"{}\r\n\t ", "ok "},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
      // Skipped values nest at most 127 deep, as read ones do.
      {std::string(127, '[') + std::string(127, ']'), "ok "},
      {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, skip), c.want) << c.text;
}

// A scalar of the wrong type is reported at its last character, ` 12` at column 3, but a list or
// object at column 0, before its bracket is taken. 18446744073709551616 is one more than a u64
// holds and turns into a floating point number, so it fails by type, while 4294967296 is still an
// integer and fails by value for u32.
TEST(TextReader, TypedScalars) {
  auto str = [](TextReader& r) { return r.read_string(); };
  auto u64 = [](TextReader& r) { return std::to_string(r.read_u64()); };
  auto u32 = [](TextReader& r) { return std::to_string(r.read_u32()); };
  auto i64 = [](TextReader& r) { return std::to_string(r.read_i64()); };
  auto boolean = [](TextReader& r) { return std::string(r.read_bool() ? "true" : "false"); };
  struct Case {
    std::string text;
    std::function<std::string(TextReader&)> read;
    std::string want;
  } cases[] = {
      {"\"a\\u00e4\\ud83d\\ude00\\n\"", str, "ok a\xc3\xa4\xf0\x9f\x98\x80\n"},
      {"null", str, "invalid type: null, expected a string at line 1 column 4"},
      {" 12", str, "invalid type: integer `12`, expected a string at line 1 column 3"},
      {"[1]", str, "invalid type: sequence, expected a string at line 1 column 0"},
      {"{}", str, "invalid type: map, expected a string at line 1 column 0"},
      {"\"\\udc00\"", str, "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", str, "invalid unicode code point at line 1 column 3"},
      {"18446744073709551615", u64, "ok 18446744073709551615"},
      {"-1", u64, "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {"\"123\"", u64, "invalid type: string \"123\", expected u64 at line 1 column 5"},
      {"1.5", u64, "invalid type: floating point `1.5`, expected u64 at line 1 column 3"},
      {"18446744073709551616", u64,
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20"},
      {"-0", u64, "invalid type: floating point `-0.0`, expected u64 at line 1 column 2"},
      {"4294967295", u32, "ok 4294967295"},
      {"4294967296", u32, "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-9223372036854775808", i64, "ok -9223372036854775808"},
      {"9223372036854775808", i64,
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"1e400", u64, "number out of range at line 1 column 5"},
      {"true", boolean, "ok true"},
      {"1", boolean, "invalid type: integer `1`, expected a boolean at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, c.read), c.want) << c.text;
}

// A two-field record read by hand, the way the field-table readers use the reader.
std::string read_pair(TextReader& r) {
  // The name is what errors show when the text is neither object nor list. The callback throws its
  // errors without a position; the line and column in the wanted texts are added after they leave
  // it.
  return r.read_compound("struct Pair", [&](Shape shape) {
    std::optional<std::string> a;
    std::optional<bool> b;
    Members m;
    if (shape == Shape::array) {
      // The first element is required, the second may be absent, and a third is never asked for,
      // so `["x",true,5]` is refused once the callback has returned.
      if (!r.next_element(m)) throw TextError(invalid_length(0, "struct Pair with 2 elements"));
      a = r.read_string();
      if (r.next_element(m)) b = r.read_bool();
    } else {
      while (auto key = r.next_key(m)) {
        if (*key == "a") {
          // Checked before the colon is read, which puts the error at column 13 of `{"a":"x","a"
          // :"y"}`, ahead of the colon in column 14.
          if (a) throw TextError(duplicate_field("a"));
          r.read_colon();
          a = r.read_string();
        } else {
          // Any key but `a`, `b` included, still needs its colon and value consumed, or next_key
          // would start in the middle of the member.
          r.read_colon();
          r.skip_value();
        }
      }
      // Keys come in any order, so only the end of the object shows that `a` is absent; `{"z":1}`
      // fails at its closing brace, column 7.
      if (!a) throw TextError(missing_field("a"));
    }
    return *a + (b ? (*b ? "+" : "-") : "");
  });
}

// Reading words some errors otherwise than skipping does: a comma before the closing bracket is
// `trailing comma` here, but `expected value` or `key must be a string` in the skipping test.
TEST(TextReader, CompoundPlaces) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"{\"a\":\"x\",\"z\":{\"q\":[1,{}]}}", "ok x"},
      {"{\"z\":1}", "missing field `a` at line 1 column 7"},
      {"{\"a\":\"x\",\"a\" :\"y\"}", "duplicate field `a` at line 1 column 13"},
      {"{\"a\":\"x\",}", "trailing comma at line 1 column 10"},
      {"{\"a\":\"x\" \"b\"}", "expected `,` or `}` at line 1 column 10"},
      {"[]", "invalid length 0, expected struct Pair with 2 elements at line 1 column 2"},
      {"[\"x\"]", "ok x"},
      {"[\"x\",true]", "ok x+"},
      {"[\"x\",true,5]", "trailing characters at line 1 column 11"},
      {"[\"x\",]", "trailing comma at line 1 column 6"},
      {"\"s\"", "invalid type: string \"s\", expected struct Pair at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct Pair at line 1 column 1"},
      {"{\"a\":\"x\"} x", "trailing characters at line 1 column 11"},
      {"{\n\"a\": null\n}", "invalid type: null, expected a string at line 2 column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, read_pair), c.want) << c.text;
}

TEST(TextReader, ReadValueKeepsLaterDuplicate) {
  TextReader r(R"({"b":[1,-2,3.5],"a":"x","b":true})");
  auto v = r.read_value();
  r.finish();
  EXPECT_EQ(v.dump(), R"({"a":"x","b":true})");
  // Depth 200 is past the limit of 127 and has to throw here too. The text has a name so that it
  // outlives the reader given it.
  std::string nested = std::string(200, '[') + std::string(200, ']');
  TextReader deep(nested);
  EXPECT_THROW(deep.read_value(), TextError);
}

}  // namespace
}  // namespace orv::records::json
