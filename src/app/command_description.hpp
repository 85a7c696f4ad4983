#pragma once
// The description of one command for the front-end's typed bindings: its name, whether it
// runs as a task, the arguments the front-end sends (snake_case names; the front-end's key
// is the camelCase form), what it answers and its doc text. Injected values (the state, the
// application handle) are not described.

#include "records/binding/description.hpp"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::app {

struct CommandArgument {
  std::string_view name;
  records::binding::TypeDescription type;
  friend bool operator==(const CommandArgument&, const CommandArgument&) = default;
};

// A value or an error text.
struct SuccessOrError {
  records::binding::TypeDescription success;
  records::binding::TypeDescription error;
  friend bool operator==(const SuccessOrError&, const SuccessOrError&) = default;
};

// A value that cannot fail: the command runs on the calling thread.
struct PlainResult {
  records::binding::TypeDescription value;
  friend bool operator==(const PlainResult&, const PlainResult&) = default;
};

struct CommandDescription {
  std::string_view name;
  bool asynchronous = true;
  std::vector<CommandArgument> arguments;
  std::variant<SuccessOrError, PlainResult> result;
  std::string_view doc;
  std::optional<std::string_view> deprecation;
};

}  // namespace orv::app
