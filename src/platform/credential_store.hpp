#pragma once
// The operating system's store of secrets, addressed by (service, user).

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orv::platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The stored secret, or nothing when the entry holds none. Throws orv::Error when
  // the store cannot be reached. Never asks the user for anything.
  virtual std::optional<std::string> read(std::string_view service, std::string_view user) = 0;

  // Stores `secret`, replacing an earlier one. Throws orv::Error when the store cannot
  // be reached or is locked.
  virtual void store(std::string_view service, std::string_view user, std::string_view secret) = 0;
};

// The store of this system (the Secret Service on Linux).
std::shared_ptr<CredentialStore> system_credential_store();

// A store held in memory, for tests and for systems without one. `available(false)`
// makes every call fail as an unreachable store does.
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> read(std::string_view service, std::string_view user) override;
  void store(std::string_view service, std::string_view user, std::string_view secret) override;

  void set_available(bool available);
  void erase(std::string_view service, std::string_view user);
  int reads() const;
  int stores() const;

 private:
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  bool available_ = true;
  int reads_ = 0;
  int stores_ = 0;
};

}  // namespace orv::platform
