#pragma once
// The destinations being written at this moment, across every batch of the process:
// one task at a time writes a destination (and its "<dest>.part"); a second task for
// it waits until the first has ended.
//
//   const Destinations::Claim claim(destinations, task.dest);  // may wait
//   ... skip test, request, "<dest>.part", rename ...

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::download {

// A destination as the download engine compares it: '/' and '\\' both separate, '.'
// parts and repeated separators do not count, letter case does.
std::string destination_key(std::string_view path);
// Whether `path` is already its own key: no '\\', no '.' part and, a leading '/' aside,
// no empty part.
bool is_own_key(std::string_view path);

class Destinations {
 public:
  // Holds one destination from its making to its end; stays where it was made.
  class Claim {
   public:
    // Blocks the calling thread while another claim holds `dest` (a relative path counts
    // as the absolute one it names now). `dest` must outlive the claim.
    Claim(Destinations& owner, const std::filesystem::path& dest);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

   private:
    friend class Destinations;
    Destinations& owner_;
    std::string made_;      // the key, when the path is not its own
    std::string_view key_;  // into the path or made_
    std::size_t hash_;
  };

  Destinations() = default;
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable freed_;
  // At most one claim per download permit is held at once: a short list.
  std::vector<const Claim*> held_;
  std::size_t waiting_ = 0;  // claims waiting for another
};

}  // namespace orv::core::download
