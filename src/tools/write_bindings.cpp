// Build tool: writes the front-end's typed bindings from the command metadata, or checks
// that a committed copy is what it would write.
//
//   orvikan_bindings <file>           write <file> (through a temporary file)
//   orvikan_bindings --check <file>   exit 1, naming the command to run, when <file> differs

#include "app/command_metadata.hpp"
#include "app/typescript_bindings.hpp"
#include "base/fs.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] <bindings.ts>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path file = argv[argc - 1];
  try {
    const std::string text = orv::app::typescript_bindings(orv::app::collect_command_metadata());
    if (!check) {
      orv::fs::write_atomic(file, text);
      return 0;
    }
    std::string committed;
    try {
      committed = orv::fs::read_file(file);
    } catch (const std::exception&) {
    }
    if (committed == text) return 0;
    std::fprintf(stderr,
                 "%s is not what the command table and record tables give; regenerate it with\n"
                 "  cmake --build <build folder> --target orvikan_write_bindings\n",
                 file.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvikan_bindings: %s\n", e.what());
    return 1;
  }
}
