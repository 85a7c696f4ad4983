#include "app/command.hpp"

#include <fmt/format.h>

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

}  // namespace orv::app::detail
