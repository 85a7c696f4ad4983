#pragma once
// The destinations being written at this moment, across every batch of the process:
// one task at a time writes a destination (and its "<dest>.part"); a second task for
// it waits until the first has ended.
//
//   Destinations::Claim claim = destinations.claim(task.dest);  // may wait
//   ... skip test, request, "<dest>.part", rename ...

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace orv::core::download {

// A destination as the download engine compares it: '/' and '\\' both separate, '.'
// parts and repeated separators do not count, letter case does.
std::string destination_key(std::string_view path);

class Destinations {
 public:
  class Claim {
   public:
    Claim(Claim&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), key_(std::move(o.key_)) {}
    Claim& operator=(Claim&&) = delete;
    ~Claim() {
      if (owner_) owner_->release(key_);
    }

   private:
    friend class Destinations;
    Claim(Destinations* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    Destinations* owner_;
    std::string key_;
  };

  Destinations() = default;
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;

  // Blocks the calling thread while another claim holds `dest` (a relative path counts
  // as the absolute one it names now), then holds it until the claim goes away.
  Claim claim(const std::filesystem::path& dest);

 private:
  void release(const std::string& key);

  std::mutex mu_;
  std::condition_variable freed_;
  std::unordered_set<std::string> held_;
};

}  // namespace orv::core::download
