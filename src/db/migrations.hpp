#pragma once
// The built-in schema migrations and their runner. The SQL texts and their SHA-384
// checksums are stored in every database: changing a text makes existing databases
// refuse to open.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::db {

class Pool;

struct SchemaMigration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;       // lines end with CR LF
  std::string checksum;       // 48 bytes: SHA-384 of sql
};

// Versions 1 to 5, in ascending order.
const std::vector<SchemaMigration>& built_in_migrations();

// Brings the schema to the newest version on one connection of `pool`, held for the
// whole run, recording each applied migration in `_selvo_migrations`. Throws
// orv::Error with the runner's texts.
void run_migrations(Pool& pool);

}  // namespace orv::db
