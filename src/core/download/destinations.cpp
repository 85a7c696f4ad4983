#include "core/download/destinations.hpp"

namespace orv::core::download {

std::string destination_key(std::string_view s) {
  std::string key;
  key.reserve(s.size());
  if (!s.empty() && (s.front() == '/' || s.front() == '\\')) key += '/';
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find_first_of("/\\", start);
    if (end == std::string::npos) end = s.size();
    std::string_view part(s.data() + start, end - start);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '/') key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key;
}

Destinations::Claim Destinations::claim(const std::filesystem::path& dest) {
  std::error_code ec;
  std::string key = destination_key(dest.is_absolute() ? dest.native() : std::filesystem::absolute(dest, ec).native());
  std::unique_lock lock(mu_);
  freed_.wait(lock, [&] { return !held_.contains(key); });
  held_.insert(key);
  return Claim(this, std::move(key));
}

void Destinations::release(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    held_.erase(key);
  }
  freed_.notify_all();
}

}  // namespace orv::core::download
