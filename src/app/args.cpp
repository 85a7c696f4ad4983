/*
 * Supports the argument-reading template with its non-template half: building error texts, finding
 * a key's raw JSON value and opening channels. A plain argument needs just the lookup before the
 * JSON reader converts it, while a channel argument also has its text parsed and its sink fetched
 * from the call's responder. Failures found here end in one helper, which wraps the bare reason
 * with key and command name and throws.
 */
#include "app/args.hpp"

#include <charconv>
#include <fmt/format.h>

namespace orv::app {

namespace {
constexpr std::string_view channel_prefix = "__CHANNEL__:";
}

std::string command_not_found_text(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command,
                     key);
}

std::string invalid_channel_reason(std::string_view value) {
  return fmt::format("invalid channel value `{}`, expected a string in the `{}ID` format", value,
                     channel_prefix);
}

std::string not_available_text(std::string_view command) {
  return fmt::format("command `{}` is not available yet", command);
}

// The rest after the prefix must be digits to the end and fit 32 bits: `__CHANNEL__:12` gives 12,
// while `__CHANNEL__:12x` (parsing stops at the x), `__CHANNEL__:-1` and `__CHANNEL__:4294967296`
// (out of range) give nothing.
std::optional<std::uint32_t> parse_channel_ref(std::string_view text) {
  if (text.substr(0, channel_prefix.size()) != channel_prefix) return std::nullopt;
  auto digits = text.substr(channel_prefix.size());
  if (digits.empty()) return std::nullopt;
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

namespace detail {

const nlohmann::json* find_arg(const CallScope& scope, std::string_view key) {
  if (!scope.args) fail_arg(scope, key, bytes_payload_reason(scope.command, key));
  // JSON arguments that are not an object count as a missing key, so an optional argument reads as
  // empty and a required one fails with the missing-key text.
  if (!scope.args->is_object()) return nullptr;
  auto it = scope.args->find(key);
  return it == scope.args->end() ? nullptr : &*it;
}

void fail_arg(const CallScope& scope, std::string_view key, std::string_view reason) {
  throw Error(invalid_args_text(key, scope.command, reason));
}

std::shared_ptr<ChannelSink> open_channel(const CallScope& scope, std::string_view key,
                                          const nlohmann::json& value) {
  std::string text;
  try {
    text = records::json::from_value<std::string>(value);
  } catch (const orv::Error& e) {
    fail_arg(scope, key, e.what());
  }
  auto id = parse_channel_ref(text);
  // Checked before the responder, so malformed text fails even when no channel can be opened.
  // read_arg parses the same text again and relies on this check when it dereferences the id.
  if (!id) fail_arg(scope, key, invalid_channel_reason(text));
  if (!scope.responder) return nullptr;
  return scope.responder->channel(*id);
}

}  // namespace detail
}  // namespace orv::app
