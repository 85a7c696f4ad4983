/*
 * Holds the non-template helpers behind the command rows: key naming, failure replies and fallback
 * service addresses.
 */
#include "app/command.hpp"

#include <fmt/format.h>

namespace orv::app {

// Each capital starts a word of its own, so `modId` gives `mod_id` but `modID` would give
// `mod_i_d`.
std::string snake_case(std::string_view camel) {
  std::string out;
  out.reserve(camel.size() + 4);
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orv::app

namespace orv::app::detail {

Reply error_reply(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return Reply::error(e.what());
  } catch (...) {
    return Reply::error("unknown error");
  }
}

std::string state_missing_text(std::string_view command) {
  return fmt::format("state not managed for command `{}`: the set-up hook has not run", command);
}

const core::http::Endpoints& built_in_endpoints() {
  // Static because a binding keeps this object's address for as long as its command's task runs.
  static const core::http::Endpoints endpoints;
  return endpoints;
}

}  // namespace orv::app::detail
