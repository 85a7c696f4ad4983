/*
 * Turns a parsed JSON value into the phrase that names it in a reader's error text.
 */
#include "records/json/codec.hpp"

namespace orv::records::json {

std::string found_value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return found_null();
    case nlohmann::json::value_t::boolean: return found_bool(v.get<bool>());
    case nlohmann::json::value_t::number_unsigned: return found_unsigned(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer: {
      auto i = v.get<std::int64_t>();
      // A signed kind can still hold a non-negative number, so it is sorted by sign, as
      // IntegerCodec does.
      return i < 0 ? found_signed(i) : found_unsigned(static_cast<std::uint64_t>(i));
    }
    case nlohmann::json::value_t::number_float: return found_float(v.get<double>());
    case nlohmann::json::value_t::string: return found_string(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return found_sequence();
    case nlohmann::json::value_t::object: return found_map();
    // Reached by the library's remaining kinds, binary and discarded.
    default: return "unit value";
  }
}

}  // namespace orv::records::json
