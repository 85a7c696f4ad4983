/*
 * Each operation holds its paths by value in its own coroutine frame, so the closure's references
 * stay valid while file_job runs it on a pool thread.
 */
#include "core/runtime/blocking_fs.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/os_error.hpp"

#include <system_error>

namespace orv::core::runtime {

namespace {

void check(const std::error_code& ec) {
  if (ec) throw Error(os_error_text(ec));
}

}  // namespace

Task<void> create_dir_all(std::filesystem::path dir) {
  auto job = [&dir] {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    check(ec);
  };
  co_await file_job(job);
}

Task<void> remove_file(std::filesystem::path file) {
  auto job = [&file] {
    std::error_code ec;
    // remove answers false with no error when nothing was there; that case is turned into a
    // failure here.
    if (!std::filesystem::remove(file, ec) && !ec)
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
    check(ec);
  };
  co_await file_job(job);
}

Task<void> write_file(std::filesystem::path file, std::string data) {
  auto job = [&file, &data] { fs::write_atomic(file, data); };
  co_await file_job(job);
}

Task<void> copy_file(std::filesystem::path from, std::filesystem::path to) {
  auto job = [&from, &to] {
    auto temp = fs::temp_sibling(to);
    std::error_code ec;
    std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing, ec);
    // The rename comes last, so a copy that fails halfway leaves the old `to` untouched.
    if (!ec) std::filesystem::rename(temp, to, ec);
    if (ec) {
      // A separate code keeps the cleanup from overwriting the error that check reports.
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
    }
    check(ec);
  };
  co_await file_job(job);
}

}  // namespace orv::core::runtime
