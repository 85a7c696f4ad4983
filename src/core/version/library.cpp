#include "core/version/library.hpp"

namespace orv::core::version {

std::vector<std::string> evaluate_arguments(const std::vector<GameArg>& args, bool custom_resolution,
                                            const platform::OsInfo& os) {
  std::vector<std::string> out;
  for (const auto& arg : args) {
    if (const auto* plain = std::get_if<std::string>(&arg)) {
      out.push_back(*plain);
      continue;
    }
    const auto& cond = std::get<ConditionalArg>(arg);
    if (!argument_allowed(cond.rules, custom_resolution, os)) continue;
    if (const auto* one = std::get_if<std::string>(&cond.value))
      out.push_back(*one);
    else
      for (const auto& s : std::get<std::vector<std::string>>(cond.value)) out.push_back(s);
  }
  return out;
}

}  // namespace orv::core::version
