#pragma once
// Libraries and launch arguments of a version file.

#include "core/version/rules.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orv::core::version {

struct LibraryArtifact {
  std::string path;  // relative to the libraries folder; checked before use
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;  // empty: not downloaded
  bool operator==(const LibraryArtifact&) const = default;
};

struct LibraryDownloads {
  std::optional<LibraryArtifact> artifact;
  std::optional<std::map<std::string, LibraryArtifact>> classifiers;
  bool operator==(const LibraryDownloads&) const = default;
};

struct Library {
  std::string name;  // Maven coordinate group:artifact:version[:classifier]
  std::optional<LibraryDownloads> downloads;
  std::optional<Rules> rules;
  std::optional<NativesMap> natives;
  std::optional<std::string> url;  // old-style Maven repository base
  bool operator==(const Library&) const = default;
};

// A conditional argument's value: one string (Single) or several in order (Multiple).
using ArgValue = std::variant<std::string, std::vector<std::string>>;

struct ConditionalArg {
  Rules rules;
  ArgValue value;
  bool operator==(const ConditionalArg&) const = default;
};

// One element of an argument list: a plain string or a conditional argument.
using GameArg = std::variant<std::string, ConditionalArg>;

struct Arguments {
  std::vector<GameArg> game;
  std::vector<GameArg> jvm;
  bool operator==(const Arguments&) const = default;
};

// The strings an argument list gives on a platform, in order, before placeholders are
// filled; conditional ones only where argument_allowed says so.
std::vector<std::string> evaluate_arguments(const std::vector<GameArg>& args, bool custom_resolution,
                                            const platform::OsInfo& os);

}  // namespace orv::core::version
