#pragma once
// The small file operations that commands await, each one job on the blocking pool.
// A failure gives the system's reason ("Permission denied (os error 13)"); a job that
// dies any other way gives "background task failed".

#include "base/error.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/task.hpp"

#include <filesystem>
#include <string>
#include <type_traits>

namespace orv::core::runtime {

inline constexpr const char* background_task_failed = "background task failed";

// Runs `job` (named by the caller, see spawn_blocking) on the blocking pool and gives
// its value; an orv::Error passes as it is, any other failure becomes
// "background task failed".
template <typename F>
Task<std::invoke_result_t<F&>> file_job(F& job) {
  auto guarded = [&job]() -> std::invoke_result_t<F&> {
    try {
      return job();
    } catch (const Error&) {
      throw;
    } catch (...) {
      throw Error(background_task_failed);
    }
  };
  co_return co_await spawn_blocking(guarded);
}

// The folder with every missing parent.
Task<void> create_dir_all(std::filesystem::path dir);
Task<void> remove_file(std::filesystem::path file);
// Replaces `file` with `data` through a temporary file and rename.
Task<void> write_file(std::filesystem::path file, std::string data);
// Replaces `to` with a copy of `from` through a temporary file and rename.
Task<void> copy_file(std::filesystem::path from, std::filesystem::path to);

}  // namespace orv::core::runtime
