/*
 * Builds instance paths and does the disk work behind them. A name is checked in instance_dir
 * before it becomes part of a path. The steps in `blocking` run on the calling thread, so the
 * coroutine here hands its step to file_job.
 */
#include "core/instance/folders.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/os_error.hpp"
#include "core/instance/names.hpp"
#include "core/runtime/blocking_fs.hpp"

#include <system_error>

namespace orv::core::instance {

namespace {

void check(const std::error_code& ec) {
  if (ec) throw Error(os_error_text(ec));
}

}  // namespace

stdfs::path instances_dir(const stdfs::path& data_dir) { return data_dir / "instances"; }

stdfs::path instance_dir(const stdfs::path& data_dir, std::string_view name) {
  check_instance_name(name);
  return instances_dir(data_dir) / stdfs::path(std::string(name));
}

runtime::Task<stdfs::path> create_instance_dir(stdfs::path data_dir, std::string name) {
  stdfs::path dir = instance_dir(data_dir, name);
  auto job = [&dir] { blocking::create_instance_dir(dir); };
  co_await runtime::file_job(job);
  co_return dir;
}

namespace blocking {

void create_instance_dir(const stdfs::path& dir) {
  std::error_code ec;
  // symlink_status does not follow a link, so even one that points to a proper folder or to
  // nothing is refused before create_directories could work through it.
  auto status = stdfs::symlink_status(dir, ec);
  if (stdfs::is_symlink(status)) throw Error("Der Instanzordner ist ein Link: " + dir.string());
  if (stdfs::exists(status) && !stdfs::is_directory(status))
    throw Error("Der Instanzordner ist kein Ordner: " + dir.string());
  stdfs::create_directories(dir, ec);
  check(ec);
  for (auto sub : instance_sub_folders) {
    stdfs::create_directories(dir / sub, ec);
    check(ec);
  }
}

bool something_at(const stdfs::path& path) {
  std::error_code ec;
  // A link that points to nothing counts as something too, since it is not followed.
  return stdfs::exists(stdfs::symlink_status(path, ec));
}

void remove_tree(const stdfs::path& dir) {
  std::error_code ec;
  stdfs::remove_all(dir, ec);
  check(ec);
}

void copy_tree(const stdfs::path& from, const stdfs::path& to) {
  // Spares a long copy that could not be put in place. Should something appear at `to` while
  // copying, rename_no_replace below still refuses.
  if (something_at(to)) throw Error(os_error_text(EEXIST));
  stdfs::path scratch = fs::temp_sibling(to);
  auto discard = [&scratch] {
    std::error_code ignored;
    stdfs::remove_all(scratch, ignored);
  };
  std::error_code ec;
  stdfs::copy(from, scratch, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, ec);
  if (ec) {
    discard();
    check(ec);
  }
  try {
    fs::rename_no_replace(scratch, to);
  } catch (...) {
    discard();
    throw;
  }
}

}  // namespace blocking

}  // namespace orv::core::instance
