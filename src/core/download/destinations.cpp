/*
 * Lets one thread at a time work on a destination, even when the path is spelled with extra
 * separators or '.' parts. A claim reduces the path to a key, waits until no held claim has the
 * same key, and joins the list; its end takes it off and wakes the waiters. The list and the
 * waiting count are touched only under the owner's mutex.
 */
#include "core/download/destinations.hpp"

#include <algorithm>
#include <functional>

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
      // A leading '/' already ends the key, so no second one is added: "/a//./b" becomes "/a/b".
      if (!key.empty() && key.back() != '/') key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key;
}

bool is_own_key(std::string_view s) {
  if (s.empty() || s.find('\\') != std::string_view::npos) return false;
  std::size_t start = s.front() == '/' ? 1 : 0;
  while (true) {
    std::size_t end = s.find('/', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view part = s.substr(start, end - start);
    // A trailing '/' leaves an empty last part, so "/a/" is not its own key.
    if (part.empty() || part == ".") return false;
    if (end == s.size()) return true;
    start = end + 1;
  }
}

Destinations::Claim::Claim(Destinations& owner, const std::filesystem::path& dest) : owner_(owner) {
  // The key and its hash are made before the lock is taken.
  if (dest.is_absolute() && is_own_key(dest.native())) {
    key_ = dest.native();
  } else {
    std::error_code ec;
    made_ = destination_key(dest.is_absolute() ? dest.native() : std::filesystem::absolute(dest, ec).native());
    key_ = made_;
  }
  hash_ = std::hash<std::string_view>{}(key_);
  auto taken = [this] {
    return std::any_of(owner_.held_.begin(), owner_.held_.end(),
                       [this](const Claim* c) { return c->hash_ == hash_ && c->key_ == key_; });
  };
  std::unique_lock lock(owner_.mu_);
  if (taken()) {
    ++owner_.waiting_;
    owner_.freed_.wait(lock, [&] { return !taken(); });
    --owner_.waiting_;
  }
  owner_.held_.push_back(this);
}

Destinations::Claim::~Claim() {
  std::unique_lock lock(owner_.mu_);
  auto& held = owner_.held_;
  // Order in the list does not matter, so the last entry fills the gap.
  const auto it = std::find(held.begin(), held.end(), this);
  *it = held.back();
  held.pop_back();
  if (owner_.waiting_ == 0) return;
  // Unlocked first, so that woken threads do not at once block on the mutex.
  lock.unlock();
  owner_.freed_.notify_all();
}

}  // namespace orv::core::download
