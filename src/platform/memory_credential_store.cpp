/*
 * Keeps secrets in a map keyed by service and user, with one mutex around the entries, the
 * availability flag and the call counters. While the flag is off, read and store throw and the
 * entries stay as they are.
 */
#include "base/error.hpp"
#include "platform/credential_store.hpp"

namespace orv::platform {

std::optional<std::string> MemoryCredentialStore::read(std::string_view service, std::string_view user) {
  std::lock_guard lock(mu_);
  // Counted before the availability check, so calls that throw are included; store() does the
  // same.
  ++reads_;
  if (!available_) throw Error("credential store unavailable");
  auto it = entries_.find({std::string(service), std::string(user)});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MemoryCredentialStore::store(std::string_view service, std::string_view user, std::string_view secret) {
  std::lock_guard lock(mu_);
  ++stores_;
  if (!available_) throw Error("credential store unavailable");
  entries_[{std::string(service), std::string(user)}] = std::string(secret);
}

void MemoryCredentialStore::set_available(bool available) {
  std::lock_guard lock(mu_);
  available_ = available;
}

// Works also while the store is unavailable; erasing a missing entry does nothing.
void MemoryCredentialStore::erase(std::string_view service, std::string_view user) {
  std::lock_guard lock(mu_);
  entries_.erase({std::string(service), std::string(user)});
}

int MemoryCredentialStore::reads() const {
  std::lock_guard lock(mu_);
  return reads_;
}

int MemoryCredentialStore::stores() const {
  std::lock_guard lock(mu_);
  return stores_;
}

}  // namespace orv::platform
