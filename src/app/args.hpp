#pragma once
// Reading one command argument out of a call, with the command layer's error texts:
//   invalid args `<key>` for command `<name>`: <reason>
// where the reason is the missing-key text, the bytes-payload text, the channel-form
// text, or the JSON reader's own text (wrong kind or range, a record's missing field).

#include "app/channel.hpp"
#include "app/front_end.hpp"
#include "base/error.hpp"
#include "records/json/codec.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace orv::app {

std::string command_not_found_text(std::string_view command);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string bytes_payload_reason(std::string_view command, std::string_view key);
std::string invalid_channel_reason(std::string_view value);
// "command `<name>` is not available yet": the answer of a command whose subsystem is
// not built yet.
std::string not_available_text(std::string_view command);

// Everything the reading of one call's arguments looks at.
struct CallScope {
  std::string_view command;
  std::span<const std::string_view> keys;  // the command's argument keys, in order
  const nlohmann::json* args = nullptr;    // nullptr: the call carries a raw byte body
  CallResponder* responder = nullptr;      // opens the call's channels
};

// The channel number of "__CHANNEL__:<n>", or nothing.
std::optional<std::uint32_t> parse_channel_ref(std::string_view text);

namespace detail {

template <typename T>
struct is_channel : std::false_type {};
template <typename T>
struct is_channel<Channel<T>> : std::true_type {};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

// The argument's value, nullptr for a missing key. Throws for a raw byte body.
const nlohmann::json* find_arg(const CallScope& scope, std::string_view key);
[[noreturn]] void fail_arg(const CallScope& scope, std::string_view key, std::string_view reason);
std::shared_ptr<ChannelSink> open_channel(const CallScope& scope, std::string_view key,
                                          const nlohmann::json& value);

}  // namespace detail

// Reads argument `key` as a T (throws orv::Error with the full invalid-args text).
template <typename T>
T read_arg(const CallScope& scope, std::string_view key) {
  const nlohmann::json* value = detail::find_arg(scope, key);
  if constexpr (detail::is_optional<T>::value) {
    if (!value || value->is_null()) return std::nullopt;
  } else {
    if (!value) detail::fail_arg(scope, key, missing_key_reason(scope.command, key));
  }
  if constexpr (detail::is_channel<T>::value) {
    auto sink = detail::open_channel(scope, key, *value);
    auto id = parse_channel_ref(value->template get_ref<const std::string&>());
    return T(*id, std::move(sink));
  } else {
    try {
      return records::json::from_value<T>(*value);
    } catch (const orv::Error& e) {
      detail::fail_arg(scope, key, e.what());
    }
  }
}

}  // namespace orv::app
