#pragma once
// A file written below a folder at a path from outside input (a zip entry, a pack
// index), without letting anything already in that folder redirect the write.
//
//   fs::FileInside out(instance_dir, entry_path);   // refused path: orv::Error
//   out.write(bytes); ...
//   out.commit();                                    // renamed into place
//
// The path is checked with checked_relative. Its folders are opened one part at a time
// without following links; a missing folder is made, and a link where a folder belongs is
// replaced by a new empty folder, so a link planted in the folder never leads the write
// outside it. The bytes go to a temporary file in the last folder, and commit() renames it
// over the name: a file or a link of that name is replaced, never written through.
// Without commit() the temporary file is removed.

#include "base/fs.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::fs {

class FileInside {
 public:
  FileInside(const stdfs::path& base, std::string_view untrusted_rel, Flush flush = Flush::to_disk);
  ~FileInside();
  FileInside(const FileInside&) = delete;
  FileInside& operator=(const FileInside&) = delete;

  // Where the file lands: base joined with the checked path.
  const stdfs::path& path() const { return dest_; }

  void write(std::string_view bytes);
  // The file's permission bits (0644 unless set); set-id and sticky bits are dropped.
  void set_mode(stdfs::perms mode);
  void commit();

 private:
  stdfs::path dest_;
  std::string name_;      // the last part
  std::string tmp_name_;  // in the same folder
  int dir_ = -1;
  int fd_ = -1;
  Flush flush_;
  bool committed_ = false;
};

// For a file that another writer puts in place (a download renamed over its name): the
// folders of `untrusted_rel` below `base`, made and opened as FileInside does, and the
// file's path; nothing when the path would leave `base`. A link at the file's own name is
// left for the writer's rename to replace.
std::optional<stdfs::path> prepare_inside(const stdfs::path& base, std::string_view untrusted_rel);

// The folder `untrusted_rel` below `base` with its parents, made and opened as FileInside
// does (a link on the way is replaced by a folder); nothing when the path would leave
// `base`.
std::optional<stdfs::path> make_dirs_inside(const stdfs::path& base, std::string_view untrusted_rel);

}  // namespace orv::fs
