#pragma once
// Codec<T>: how one kind of value is read from a parsed JSON value (argument form), read
// from JSON text (TextReader), and written as compact JSON text. Records get theirs from
// their field table (record.hpp); this file holds the scalar, list and optional kinds.
//
//   kind                  C++ type                   expectation
//   text                  std::string                "a string"
//   path                  std::filesystem::path      "path string"
//   signed 32-bit         std::int32_t               "i32"
//   signed 64-bit         std::int64_t               "i64"
//   unsigned 32-bit       std::uint32_t              "u32"
//   unsigned 64-bit       std::uint64_t              "u64"
//   boolean               bool                       "a boolean"
//   list of X             std::vector<X>             "a sequence"
//   map of text to X      std::map<std::string, X>   "a map" (a key twice: the later wins)
//   floating point        double                     "f64" (written as format_float)
//   optional X            std::optional<X>           that of X (null gives none)
//   point in time         Timestamp                  written only
//   identifier            Uuid                       written only
//
// Value-form failures throw orv::Error; text-form failures throw TextError.

#include "base/error.hpp"
#include "base/text.hpp"
#include "records/json/error_text.hpp"
#include "records/json/text_reader.hpp"
#include "records/json/write.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orv::records::json {

template <class T>
struct Codec;

// The found-value part of an error text for a parsed value: "string \"abc\"", "map".
std::string found_value(const nlohmann::json& v);

[[noreturn]] inline void fail_type(const nlohmann::json& v, std::string_view expected) {
  throw orv::Error(invalid_type(found_value(v), expected));
}

template <>
struct Codec<std::string> {
  static std::string expectation() { return "a string"; }
  static std::string from_value(const nlohmann::json& v) {
    if (!v.is_string()) fail_type(v, expectation());
    return v.get_ref<const std::string&>();
  }
  static std::string from_text(TextReader& r) { return r.read_string(expectation()); }
  static void write(std::string& out, const std::string& s) { write_string(out, s); }
};

template <>
struct Codec<std::filesystem::path> {
  static std::string expectation() { return "path string"; }
  static std::filesystem::path from_value(const nlohmann::json& v) {
    if (!v.is_string()) fail_type(v, expectation());
    return std::filesystem::path(v.get_ref<const std::string&>());
  }
  static std::filesystem::path from_text(TextReader& r) {
    return std::filesystem::path(r.read_string(expectation()));
  }
  // The one writing failure: a path that is not UTF-8 has no JSON form.
  static void write(std::string& out, const std::filesystem::path& p) {
    const std::string& s = p.native();
    if (!orv::text::is_utf8(s)) throw orv::Error("path contains invalid UTF-8 characters");
    write_string(out, s);
  }
};

template <>
struct Codec<bool> {
  static std::string expectation() { return "a boolean"; }
  static bool from_value(const nlohmann::json& v) {
    if (!v.is_boolean()) fail_type(v, expectation());
    return v.get<bool>();
  }
  static bool from_text(TextReader& r) { return r.read_bool(expectation()); }
  static void write(std::string& out, bool b) { out += b ? "true" : "false"; }
};

// Integers: the range test of the kind, on the parsed number's own kind.
template <class Int>
struct IntegerCodec {
  static Int from_value(const nlohmann::json& v, std::string_view expected) {
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
      auto u = v.is_number_unsigned() ? v.get<std::uint64_t>()
                                      : static_cast<std::uint64_t>(v.get<std::int64_t>());
      if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
        throw orv::Error(invalid_value(found_unsigned(u), expected));
      return static_cast<Int>(u);
    }
    if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      if (std::is_unsigned_v<Int> || i < static_cast<std::int64_t>(std::numeric_limits<Int>::min()))
        throw orv::Error(invalid_value(found_signed(i), expected));
      return static_cast<Int>(i);
    }
    fail_type(v, expected);
  }
  static void write(std::string& out, Int i) { out += std::to_string(i); }
};

template <>
struct Codec<std::int64_t> : IntegerCodec<std::int64_t> {
  static std::string expectation() { return "i64"; }
  static std::int64_t from_value(const nlohmann::json& v) {
    return IntegerCodec::from_value(v, expectation());
  }
  static std::int64_t from_text(TextReader& r) { return r.read_i64(expectation()); }
};

template <>
struct Codec<std::int32_t> : IntegerCodec<std::int32_t> {
  static std::string expectation() { return "i32"; }
  static std::int32_t from_value(const nlohmann::json& v) {
    return IntegerCodec::from_value(v, expectation());
  }
  static std::int32_t from_text(TextReader& r) {
    std::int64_t i = r.read_i64(expectation());
    if (i > std::numeric_limits<std::int32_t>::max())
      throw r.error(invalid_value(found_unsigned(static_cast<std::uint64_t>(i)), expectation()));
    if (i < std::numeric_limits<std::int32_t>::min()) throw r.error(invalid_value(found_signed(i), expectation()));
    return static_cast<std::int32_t>(i);
  }
};

template <>
struct Codec<std::uint32_t> : IntegerCodec<std::uint32_t> {
  static std::string expectation() { return "u32"; }
  static std::uint32_t from_value(const nlohmann::json& v) {
    return IntegerCodec::from_value(v, expectation());
  }
  static std::uint32_t from_text(TextReader& r) { return r.read_u32(expectation()); }
};

template <>
struct Codec<std::uint64_t> : IntegerCodec<std::uint64_t> {
  static std::string expectation() { return "u64"; }
  static std::uint64_t from_value(const nlohmann::json& v) {
    return IntegerCodec::from_value(v, expectation());
  }
  static std::uint64_t from_text(TextReader& r) { return r.read_u64(expectation()); }
};

template <>
struct Codec<Timestamp> {
  static void write(std::string& out, Timestamp t) { write_string(out, format_time(t)); }
};

template <>
struct Codec<Uuid> {
  static void write(std::string& out, const Uuid& id) { write_string(out, id.to_string()); }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string expectation() { return Codec<T>::expectation(); }
  static std::optional<T> from_value(const nlohmann::json& v) {
    if (v.is_null()) return std::nullopt;
    return Codec<T>::from_value(v);
  }
  static std::optional<T> from_text(TextReader& r) {
    if (r.read_null()) return std::nullopt;
    return Codec<T>::from_text(r);
  }
  static void write(std::string& out, const std::optional<T>& o) {
    if (o) {
      Codec<T>::write(out, *o);
    } else {
      out += "null";
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expectation() { return "a sequence"; }
  // The first element that fails ends the read with its error.
  static std::vector<T> from_value(const nlohmann::json& v) {
    if (!v.is_array()) fail_type(v, expectation());
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(Codec<T>::from_value(e));
    return out;
  }
  static std::vector<T> from_text(TextReader& r) {
    return r.read_array(expectation(), [&](Shape) {
      std::vector<T> out;
      Members m;
      while (r.next_element(m)) out.push_back(Codec<T>::from_text(r));
      return out;
    });
  }
  static void write(std::string& out, const std::vector<T>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += ',';
      Codec<T>::write(out, list[i]);
    }
    out += ']';
  }
};

template <>
struct Codec<double> {
  static std::string expectation() { return "f64"; }
  static double from_value(const nlohmann::json& v) {
    if (!v.is_number()) fail_type(v, expectation());
    return v.get<double>();
  }
  static double from_text(TextReader& r) { return r.read_f64(expectation()); }
  static void write(std::string& out, double d) { out += format_float(d); }
};

// Objects whose keys are data (asset objects, natives), not record fields.
template <class T>
struct Codec<std::map<std::string, T>> {
  static std::string expectation() { return "a map"; }
  static std::map<std::string, T> from_value(const nlohmann::json& v) {
    if (!v.is_object()) fail_type(v, expectation());
    std::map<std::string, T> out;
    for (const auto& [key, value] : v.items()) out.insert_or_assign(key, Codec<T>::from_value(value));
    return out;
  }
  static std::map<std::string, T> from_text(TextReader& r) {
    return r.read_object(expectation(), [&](Shape) {
      std::map<std::string, T> out;
      Members m;
      while (auto key = r.next_key(m)) {
        r.read_colon();
        // Keys usually come sorted (an asset index names thousands): those go in at the end.
        if (out.empty() || out.rbegin()->first < *key)
          out.emplace_hint(out.end(), std::move(*key), Codec<T>::from_text(r));
        else
          out.insert_or_assign(std::move(*key), Codec<T>::from_text(r));
      }
      return out;
    });
  }
  static void write(std::string& out, const std::map<std::string, T>& map) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
      if (!first) out += ',';
      first = false;
      write_string(out, key);
      out += ':';
      Codec<T>::write(out, value);
    }
    out += '}';
  }
};

// Entry points. Value and text readers throw orv::Error with the full text.
template <class T>
T from_value(const nlohmann::json& v) {
  return Codec<T>::from_value(v);
}

template <class T>
T parse_text(std::string_view text) {
  TextReader r(text);
  try {
    T out = Codec<T>::from_text(r);
    r.finish();
    return out;
  } catch (const TextError& e) {
    throw orv::Error(e.what());
  }
}

template <class T>
std::string to_json(const T& value) {
  std::string out;
  out.reserve(256);  // most records fit, so the text grows once at most
  Codec<T>::write(out, value);
  return out;
}

}  // namespace orv::records::json
