/*
 * Alternates between awaiting a permit and running pieces on a pool thread, until the work runs
 * out or a stop ends the wait.
 */
#include "core/download/permit_loop.hpp"

#include "core/runtime/blocking.hpp"

#include <utility>

namespace orv::core::download {

runtime::Task<void> permit_worker(runtime::Semaphore& permits, ScratchBuffers& scratch, PermitWork& work,
                                  const std::atomic<bool>* stop) {
  while (work.more()) {
    std::optional<runtime::Semaphore::Permit> first;
    if (stop)
      first = co_await permits.acquire_unless(*stop);
    else
      first.emplace(co_await permits.acquire());
    if (!first) co_return;
    auto job = [&] {
      std::optional<runtime::Semaphore::Permit> permit(std::move(first));
      ScratchBuffers::Lease buffer = scratch.take();
      while (permit) {
        const std::optional<std::size_t> done = work.step(buffer.get());
        // Ends only this job; the outer loop then asks more() again.
        if (!done) return;
        // Released before after(), so a follow-up that blocks keeps no permit from other workers.
        permit.reset();
        work.after(*done);
        permit = permits.try_acquire();
      }
    };
    co_await runtime::spawn_blocking(job);
  }
}

}  // namespace orv::core::download
