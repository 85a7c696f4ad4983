#include "core/version/version_type.hpp"

#include "core/version/json/codecs.hpp"

namespace orv::core::version {

// The names are those of the JSON table.
std::string_view version_type_text(VersionType t) {
  std::string_view text;
  records::json::for_each_variant<VersionType>([&](const auto& v, auto i) {
    if (i == static_cast<std::size_t>(t)) text = v.name;
  });
  return text;
}

}  // namespace orv::core::version
