#include "platform/data_dir.hpp"

#include "base/error.hpp"

namespace orv::platform {

std::filesystem::path data_dir() {
  auto base = user_data_dir();
  if (!base) throw Error("Could not determine data directory");
  return *base / "Orvikan";
}

}  // namespace orv::platform
