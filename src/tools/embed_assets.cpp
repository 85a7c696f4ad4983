// Build step: turns a front-end build output folder into a C++ source file that defines
// orv::app::shell::embedded_front_end(), each file compressed with Brotli on its own.
// Pages get the front-end's content security policy as a meta element unless they carry
// one of their own.
//
//   embed_assets <dist folder> <output .cpp>

#include "app/shell/page_policy.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace stdfs = std::filesystem;

namespace {

// The key is the path below the dist folder with a leading slash, as in "/index.html"; for pages,
// bytes already includes the policy element.
struct File {
  std::string key;
  std::string bytes;
};

// Binary mode keeps line ends as they are. An empty file gives an empty string: inserting nothing
// marks s as failed, but str() still works.
std::string read_all(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  // Goes in as the room available and comes back as the length written, which out is then cut to.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<File> collect(const stdfs::path& dist) {
  std::vector<File> files;
  for (const auto& entry : stdfs::recursive_directory_iterator(dist)) {
    // is_regular_file follows links, so a link to a file passes it; the second test is what leaves
    // links out.
    if (!entry.is_regular_file(/*follows links*/) || entry.is_symlink()) continue;
    // generic_string uses forward slashes on Windows too, so keys don't depend on the build
    // platform.
    auto rel = stdfs::relative(entry.path(), dist).generic_string();
    File file{"/" + rel, read_all(entry.path())};
    if (ends_with(file.key, ".html")) {
      auto page = orv::app::shell::with_policy_meta(file.bytes, orv::app::shell::front_end_policy);
      // A page that can't carry the policy stops the build.
      if (!page) throw std::runtime_error(rel + " has no head element for the policy");
      file.bytes = std::move(*page);
    }
    files.push_back(std::move(file));
  }
  // Directory iteration has no fixed order; sorting makes the output the same for the same files.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  return files;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      // Octal escapes end after three digits, while a hex escape would swallow following hex
      // digits. Byte 0xe9 before a '1' gives \3511, read as \351 and then '1'.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string generate(const std::vector<File>& files, const stdfs::path& dist) {
  std::ostringstream out;
  out << "// Made by embed_assets from " << dist.filename().string() << "; not edited by hand.\n"
      << "#include \"app/shell/assets.hpp\"\n\nnamespace {\n\n";
  // The index i names the arrays file0, file1 and so on; the table loop below relies on the same
  // order.
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto packed = compress(files[i].bytes);
    out << "// " << files[i].key << ": " << files[i].bytes.size() << " bytes\n"
        << "const unsigned char file" << i << "[] = {";
    for (std::size_t b = 0; b < packed.size(); ++b) {
      if (b % 24 == 0) out << "\n ";
      // The inner cast keeps bytes from 0x80 up from turning negative, and the outer one prints a
      // number instead of a character.
      out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(packed[b])) << ',';
    }
    out << "\n};\n\n";
  }
  out << "constexpr orv::app::shell::EmbeddedAsset table[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    out << "    {" << cpp_string(files[i].key) << ", file" << i << "},\n";
  // C++ has no zero-length arrays, so an empty set gets one placeholder row, which first(0) then
  // leaves out.
  if (files.empty()) out << "    {\"\", {}},\n";
  out << "};\n\n}  // namespace\n\n"
      << "orv::app::shell::AssetTable orv::app::shell::embedded_front_end() {\n"
      << "  return AssetTable(table).first(" << files.size() << ");\n}\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_assets <dist folder> <output .cpp>\n";
    return 2;
  }
  try {
    stdfs::path dist = argv[1];
    stdfs::path output = argv[2];
    if (!stdfs::is_directory(dist)) throw std::runtime_error("no front-end build at " + dist.string());
    auto files = collect(dist);
    if (std::none_of(files.begin(), files.end(), [](const File& f) { return f.key == "/index.html"; }))
      throw std::runtime_error(dist.string() + " has no index.html");
    auto text = generate(files, dist);
    auto temp = output;
    // Written beside the target and renamed at the end, so a failed write leaves an earlier output
    // as it was.
    temp += ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << text;
      // Flushing here brings a late write error to light before the rename; the block then closes
      // the file, which Windows needs for renaming.
      if (!out.flush()) throw std::runtime_error("cannot write " + temp.string());
    }
    stdfs::rename(temp, output);
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
