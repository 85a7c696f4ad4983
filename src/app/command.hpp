#pragma once
// One row of the command table, made from the body's own declaration:
//
//   bind<&commands::poll_auth>("poll_auth", "deviceCode").doc(" Step 2: ...")
//
// The body's parameters give the argument types, in order; the keys given here name
// them for the front-end, one key per parameter that is not injected (the parameter's
// name is the key in snake_case: deviceCode, device_code). A parameter of type
// `const AppState&` receives the shared state, `AppHandle&` the application handle
// (`std::shared_ptr<AppHandle>` for a body whose work outlives the call),
// `const core::http::Endpoints&` the state's service addresses (the built-in ones while no
// state is registered, so a command that only makes an address takes no state and cannot
// fail for want of one); none is sent by the front-end. A body that returns Task<V> runs as
// a task of its own on the runtime; a body that returns a plain V runs on the calling
// thread and cannot fail. V is written as JSON (void as null, JsonOf<R> as it stands). The
// row also describes the command for the front-end's bindings (command_metadata.hpp), with
// the doc text given here.

#include "app/args.hpp"
#include "app/command_description.hpp"
#include "app/front_end.hpp"
#include "app/state.hpp"
#include "core/http/endpoints.hpp"
#include "core/runtime/task.hpp"
#include "records/binding/describe.hpp"
#include "records/json/codec.hpp"

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv::app {

// A result whose JSON, that of an R, its command writes itself.
template <class R>
struct JsonOf {
  std::string text;
};

// What a command's task gets besides the call's arguments.
struct Injected {
  std::shared_ptr<const AppState> state;  // null until the set-up hook registers it
  std::shared_ptr<AppHandle> app;
};

struct CommandEntry {
  std::string_view name;
  std::vector<std::string_view> keys;  // front-end keys, in parameter (and reading) order
  std::vector<std::string> parameters;  // the keys in snake_case, as the bindings name them
  std::string_view doc_text;
  bool takes_state = false;
  bool takes_app = false;
  bool synchronous = false;
  // Reads the arguments, runs the body and writes the answer; never throws. The
  // synchronous command has `run_inline`, every other one `run`.
  core::runtime::Task<Reply> (*run)(const CallScope&, const Injected&) = nullptr;
  Reply (*run_inline)(const CallScope&, const Injected&) = nullptr;
  // The command's description; its types enter `map`. It refers to this entry's texts.
  CommandDescription (*describe)(const CommandEntry&, records::binding::TypeMap& map) = nullptr;

  CommandEntry doc(std::string_view text) && {
    doc_text = text;
    return std::move(*this);
  }
};

// "serverPackFileId" gives "server_pack_file_id".
std::string snake_case(std::string_view camel);

namespace detail {

template <typename T>
struct task_value {
  using type = T;
  static constexpr bool is_task = false;
};
template <typename T>
struct task_value<core::runtime::Task<T>> {
  using type = T;
  static constexpr bool is_task = true;
};

template <typename P>
constexpr bool is_state_param = std::is_same_v<P, const AppState&>;
template <typename P>
constexpr bool is_app_param = std::is_same_v<P, AppHandle&> || std::is_same_v<P, std::shared_ptr<AppHandle>>;
template <typename P>
constexpr bool is_endpoints_param = std::is_same_v<P, const core::http::Endpoints&>;
template <typename P>
constexpr bool is_injected_param = is_state_param<P> || is_app_param<P> || is_endpoints_param<P>;

// How a parameter is held between reading and the call.
template <typename P>
using held_t = std::conditional_t<
    is_state_param<P>, const AppState*,
    std::conditional_t<is_app_param<P>, std::shared_ptr<AppHandle>,
                       std::conditional_t<is_endpoints_param<P>, const core::http::Endpoints*, std::decay_t<P>>>>;

template <typename V>
struct is_json_of : std::false_type {};
template <typename R>
struct is_json_of<JsonOf<R>> : std::true_type {
  using record = R;
};

template <typename V>
std::string write_result(const V& value) {
  if constexpr (is_json_of<V>::value) {
    return value.text;
  } else {
    return records::json::to_json(value);
  }
}

// What a body's result looks like: void is unit, JsonOf<R> an R.
template <typename V>
records::binding::TypeDescription describe_result(records::binding::TypeMap& map) {
  if constexpr (std::is_void_v<V>) {
    return records::binding::unit();
  } else if constexpr (is_json_of<V>::value) {
    return records::binding::describe<typename is_json_of<V>::record>(map);
  } else {
    return records::binding::describe<V>(map);
  }
}

Reply error_reply(std::exception_ptr error);
std::string state_missing_text(std::string_view command);
const core::http::Endpoints& built_in_endpoints();

template <auto Body>
struct Binding;

template <typename R, typename... P, R (*Body)(P...)>
struct Binding<Body> {
  using Value = typename task_value<R>::type;
  static constexpr bool is_async = task_value<R>::is_task;
  static constexpr std::size_t arg_count = (std::size_t{0} + ... + (is_injected_param<P> ? 0 : 1));
  static constexpr bool takes_state = (false || ... || is_state_param<P>);
  static constexpr bool takes_app = (false || ... || is_app_param<P>);

  using Held = std::tuple<held_t<P>...>;

  // key_slot[i]: the index of parameter i's key.
  static constexpr std::array<std::size_t, sizeof...(P)> key_slot = [] {
    std::array<std::size_t, sizeof...(P)> slots{};
    std::size_t next = 0;
    std::size_t i = 0;
    ((slots[i++] = is_injected_param<P> ? 0 : next++), ...);
    return slots;
  }();

  // The arguments first, in order, then the injected values. Throws the first failure.
  static Held read(const CallScope& scope, const Injected& injected) {
    Held held{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((read_one<I, P>(scope, held)), ...);
      ((inject_one<I, P>(scope, injected, held)), ...);
    }
    (std::index_sequence_for<P...>{});
    return held;
  }

  template <std::size_t I, typename Param>
  static void read_one(const CallScope& scope, Held& held) {
    if constexpr (!is_injected_param<Param>) {
      std::get<I>(held) = read_arg<std::decay_t<Param>>(scope, scope.keys[key_slot[I]]);
    }
  }

  template <std::size_t I, typename Param>
  static void inject_one(const CallScope& scope, const Injected& injected, Held& held) {
    if constexpr (is_state_param<Param>) {
      if (!injected.state) throw Error(state_missing_text(scope.command));
      std::get<I>(held) = injected.state.get();
    } else if constexpr (is_app_param<Param>) {
      if (!injected.app) throw Error(state_missing_text(scope.command));
      std::get<I>(held) = injected.app;
    } else if constexpr (is_endpoints_param<Param>) {
      std::get<I>(held) = injected.state ? &injected.state->endpoints : &built_in_endpoints();
    }
  }

  template <std::size_t I, typename Param>
  static decltype(auto) pass(Held& held) {
    if constexpr (std::is_same_v<Param, std::shared_ptr<AppHandle>>) {
      return std::shared_ptr<AppHandle>(std::get<I>(held));
    } else if constexpr (is_injected_param<Param>) {
      return *std::get<I>(held);
    } else {
      return std::move(std::get<I>(held));
    }
  }

  static R call(Held& held) {
    return [&]<std::size_t... I>(std::index_sequence<I...>)->R { return Body(pass<I, P>(held)...); }
    (std::index_sequence_for<P...>{});
  }

  static core::runtime::Task<Reply> run(const CallScope& scope, const Injected& injected) {
    std::exception_ptr failure;
    try {
      Held held = read(scope, injected);
      if constexpr (std::is_void_v<Value>) {
        auto body = call(held);
        co_await std::move(body);
        co_return Reply::value("null");
      } else {
        auto body = call(held);
        Value value = co_await std::move(body);
        co_return Reply::value(write_result(value));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    co_return error_reply(failure);
  }

  // Each parameter the front-end sends, in order, is described as it is met, so the types
  // it reaches enter the map before the next one's.
  static CommandDescription describe(const CommandEntry& entry, records::binding::TypeMap& map) {
    CommandDescription d{.name = entry.name, .asynchronous = is_async, .doc = entry.doc_text};
    d.arguments.reserve(arg_count);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((describe_parameter<I, P>(entry, map, d.arguments)), ...);
    }
    (std::index_sequence_for<P...>{});
    records::binding::TypeDescription value = describe_result<Value>(map);
    if constexpr (is_async) {
      d.result = SuccessOrError{std::move(value), records::binding::primitive(records::binding::PrimitiveCode::string)};
    } else {
      d.result = PlainResult{std::move(value)};
    }
    return d;
  }

  template <std::size_t I, typename Param>
  static void describe_parameter(const CommandEntry& entry, records::binding::TypeMap& map,
                                 std::vector<CommandArgument>& out) {
    if constexpr (!is_injected_param<Param>) {
      if (key_slot[I] < entry.parameters.size()) {
        out.push_back(CommandArgument{entry.parameters[key_slot[I]],
                                      records::binding::describe<std::decay_t<Param>>(map)});
      }
    }
  }

  static Reply run_inline(const CallScope& scope, const Injected& injected) {
    try {
      Held held = read(scope, injected);
      if constexpr (std::is_void_v<Value>) {
        call(held);
        return Reply::value("null");
      } else {
        return Reply::value(write_result(call(held)));
      }
    } catch (...) {
      return error_reply(std::current_exception());
    }
  }
};

}  // namespace detail

template <auto Body, typename... Keys>
CommandEntry bind(std::string_view name, Keys... keys) {
  using B = detail::Binding<Body>;
  static_assert(sizeof...(Keys) == B::arg_count, "one key for each argument the front-end sends");
  CommandEntry entry{
      .name = name,
      .keys = {std::string_view(keys)...},
      .parameters = {snake_case(keys)...},
      .takes_state = B::takes_state,
      .takes_app = B::takes_app,
      .synchronous = !B::is_async,
      .describe = &B::describe,
  };
  if constexpr (B::is_async) {
    entry.run = &B::run;
  } else {
    entry.run_inline = &B::run_inline;
  }
  return entry;
}

}  // namespace orv::app
