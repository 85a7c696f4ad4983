#pragma once
// Instance archives: a zip (deflate, UTF-8 names) of the instance file `instance.toml`
// and the folders mods, config, saves, resourcepacks and shaderpacks, which moves an
// instance to another machine.
//
// Export writes the archive through a temporary file beside the destination, renamed
// into place when whole. Import reads the archive's instance file, unpacks the archive
// into a hidden scratch folder in `instances`, and only then records the instance under
// the first free name and renames the folder into place, so a failed import leaves
// neither a row nor a folder. Entries whose path would leave the folder, and links, are
// skipped; the unpacked bytes are bounded.
//
// Both report an ArchiveProgress record per entry (`current` done of `total`), first
// with `current` 0, from the blocking pool.

#include "core/instance/manage.hpp"
#include "core/runtime/task.hpp"
#include "records/instance_args.hpp"
#include "records/results.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orv::core::instance {

using ArchiveProgressSink = std::function<void(const records::ArchiveProgress&)>;

// The folders of an instance that an archive holds; a missing one is left out.
inline constexpr std::array<std::string_view, 5> archive_folders = {"mods", "config", "saves", "resourcepacks",
                                                                    "shaderpacks"};

// The most an archive's instance file may take in memory.
inline constexpr std::uint64_t max_archive_file_bytes = 4ull << 20;

inline constexpr std::string_view no_instance_file_text =
    "Keine instance.toml gefunden. Handelt es sich um ein Orvikan-Archiv?";

// How many bytes an archive may unpack to: a hundred times its own size, at least 1 GiB.
// Instance files are mostly jars and worlds, which hardly compress; a zip bomb inflates a
// thousandfold.
std::uint64_t default_unpack_limit(std::uint64_t archive_bytes);

struct ImportOptions {
  std::uint64_t max_unpacked_bytes = 0;  // 0: default_unpack_limit of the archive's size
};

// Writes the archive of instance `id` to `dest_path`. Refuses a destination inside the
// instance's own folder. Fails with "Instance <id> not found", "TOML serialisieren: ..",
// the file error, or "Export-Thread: .." when the job dies.
runtime::Task<void> export_instance(InstanceContext ctx, std::string id, std::string dest_path,
                                    ArchiveProgressSink progress);

// A new instance from the archive at `src_path`: a new id, play time 0, the icon
// "default", the archive's name or the first free of "<name> (2)", "<name> (3)", ...
// Fails with "Archiv öffnen: ..", "ZIP lesen: ..", "instance.toml lesen: ..",
// no_instance_file_text, "Entpacken: .." or "Import: .." when the reading job dies.
runtime::Task<records::Instance> import_instance(InstanceContext ctx, std::string src_path,
                                                 ArchiveProgressSink progress, ImportOptions options = {});

// The steps on the blocking pool, for jobs and programs that run them themselves.
namespace blocking {

// Writes the archive of the instance folder `dir` with `instance_file` as its instance
// file to `dest`, through a temporary file beside it.
void write_instance_archive(const std::filesystem::path& dir, std::string_view instance_file,
                            const std::filesystem::path& dest, const ArchiveProgressSink& progress);

// What import learns from a first walk over the archive's entry headers.
struct ArchiveSummary {
  records::Instance instance;      // from its instance file; the name checked
  std::uint64_t entries = 0;       // all of them
  std::uint64_t stated_bytes = 0;  // the sizes the entries state, summed
  std::uint64_t archive_bytes = 0;
};
ArchiveSummary read_archive_summary(const std::filesystem::path& archive);

// Unpacks every entry but the instance file below `target`. Skips (with a warning)
// links and paths that would leave `target`; fails once more than `max_bytes` come out.
void unpack_instance_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                             std::uint64_t entries, std::uint64_t max_bytes, const ArchiveProgressSink& progress);

}  // namespace blocking

}  // namespace orv::core::instance
