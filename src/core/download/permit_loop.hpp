#pragma once
// Work done piece by piece under the download permits, as the batch and the skip checks
// do it. A worker waits for a permit as a task, holding no thread; then, on a
// blocking-pool thread, it takes pieces one after another, each under a permit of its
// own, for as long as the next permit is free at once. When it would have to wait, it
// gives the thread back and waits as a task again.
//
//   class Files final : public PermitWork { ... };
//   Files files(...);
//   co_await permit_worker(downloader->permits(), downloader->scratch(), files);

#include "core/download/scratch.hpp"
#include "core/runtime/semaphore.hpp"
#include "core/runtime/task.hpp"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace orv::core::download {

class PermitWork {
 public:
  virtual ~PermitWork() = default;
  // Whether a piece may be left; a worker asks before it waits for a permit.
  virtual bool more() const = 0;
  // Does the next piece with the lent buffer and gives its number; nothing when none was
  // left. Runs on a blocking-pool thread with one permit held.
  virtual std::optional<std::size_t> step(std::string& buffer) = 0;
  // Follows each piece once its permit is back.
  virtual void after(std::size_t) {}
};

// One worker: returns once more() is false, or, with `stop`, once *stop is true and
// permits.wake(*stop) has been called (a wait for a permit then ends without one).
// `work` and `stop` must outlive it.
runtime::Task<void> permit_worker(runtime::Semaphore& permits, ScratchBuffers& scratch, PermitWork& work,
                                  const std::atomic<bool>* stop = nullptr);

}  // namespace orv::core::download
