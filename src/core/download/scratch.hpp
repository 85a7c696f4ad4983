#pragma once
// Buffers for body chunks and digest reads, reused by every download of the process.
// A buffer is held only while a permit is, so however many files and threads pass
// through, there are never more buffers than permits, each allocated once.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orv::core::download {

class ScratchBuffers {
 public:
  class Lease {
   public:
    Lease(Lease&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), buffer_(std::move(o.buffer_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (owner_) owner_->give_back(std::move(buffer_));
    }
    std::string& get() { return *buffer_; }

   private:
    friend class ScratchBuffers;
    Lease(ScratchBuffers* owner, std::unique_ptr<std::string> b) : owner_(owner), buffer_(std::move(b)) {}
    ScratchBuffers* owner_;
    std::unique_ptr<std::string> buffer_;
  };

  ScratchBuffers() = default;
  ScratchBuffers(const ScratchBuffers&) = delete;
  ScratchBuffers& operator=(const ScratchBuffers&) = delete;

  Lease take() {
    std::lock_guard lock(mu_);
    if (free_.empty()) return Lease(this, std::make_unique<std::string>());
    auto b = std::move(free_.back());
    free_.pop_back();
    return Lease(this, std::move(b));
  }

 private:
  void give_back(std::unique_ptr<std::string> b) {
    b->clear();
    std::lock_guard lock(mu_);
    free_.push_back(std::move(b));
  }

  std::mutex mu_;
  std::vector<std::unique_ptr<std::string>> free_;
};

}  // namespace orv::core::download
