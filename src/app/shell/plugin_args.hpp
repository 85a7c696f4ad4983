#pragma once
// Reading the arguments of one plug-in command, with the command layer's error texts.

#include "app/args.hpp"
#include "base/error.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app::shell {

class PluginArgs {
 public:
  PluginArgs(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  const nlohmann::json* find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() || it->is_null() ? nullptr : &*it;
  }
  [[noreturn]] void fail(std::string_view key, std::string_view reason) const {
    throw Error(invalid_args_text(key, command_, reason));
  }
  std::optional<std::string> text(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, "expected a string");
    return v->get<std::string>();
  }
  std::string required_text(std::string_view key) const {
    auto v = text(key);
    if (!v) fail(key, missing_key_reason(command_, key));
    return *v;
  }
  bool flag(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return false;
    if (!v->is_boolean()) fail(key, "expected a boolean");
    return v->get<bool>();
  }
  std::int64_t integer(std::string_view key, std::int64_t fallback, std::int64_t low, std::int64_t high) const {
    const auto* v = find(key);
    if (!v) return fallback;
    if (!v->is_number_integer()) fail(key, "expected an integer");
    auto n = v->get<std::int64_t>();
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) n = high + 1;
    if (n < low || n > high) fail(key, fmt::format("expected a number from {} to {}", low, high));
    return n;
  }
  PluginArgs object(std::string_view key) const {
    const auto* v = find(key);
    static const nlohmann::json empty = nlohmann::json::object();
    if (!v) return PluginArgs(command_, empty);
    if (!v->is_object()) fail(key, "expected an object");
    return PluginArgs(command_, *v);
  }
  const nlohmann::json& raw() const { return args_; }

 private:
  std::string_view command_;
  const nlohmann::json& args_;
};

}  // namespace orv::app::shell
