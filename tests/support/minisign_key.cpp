#include "support/minisign_key.hpp"

#include "base/base64.hpp"
#include "base/fs.hpp"
#include "support/desktop_session.hpp"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::test {

namespace {

void run_minisign(std::vector<std::string> args) {
  args.insert(args.begin(), "minisign");
  ChildProcess tool({.argv = args, .env = {}, .unset = {}});
  auto status = tool.wait(std::chrono::seconds(30));
  if (status != 0) {
    std::string output;
    for (const auto& line : tool.output_lines()) output += line + "\n";
    throw std::runtime_error("minisign failed: " + output);
  }
}

}  // namespace

MinisignKey::MinisignKey(std::filesystem::path dir)
    : dir_(std::move(dir)), public_(dir_ / "test.pub"), secret_(dir_ / "test.key") {
  run_minisign({"-G", "-W", "-f", "-p", public_.string(), "-s", secret_.string()});
}

std::string MinisignKey::pubkey_setting() const { return base64::encode_standard(fs::read_file(public_)); }

std::string MinisignKey::signature_file(const std::filesystem::path& file, bool legacy,
                                        const std::string& trusted_comment) const {
  const auto out = dir_ / (file.filename().string() + (legacy ? ".legacy.minisig" : ".minisig"));
  std::vector<std::string> args{"-S", "-s", secret_.string(), "-m", file.string(), "-x", out.string(),
                                "-t", trusted_comment};
  if (legacy) args.insert(args.begin() + 1, "-l");
  run_minisign(args);
  return fs::read_file(out);
}

std::string MinisignKey::sign(const std::filesystem::path& file, bool legacy) const {
  return base64::encode_standard(signature_file(file, legacy));
}

}  // namespace orv::test
