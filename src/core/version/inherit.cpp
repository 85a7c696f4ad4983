/*
 * Turns a version file that inherits from others into one complete version. The loader walks from
 * the requested id up to the first file without a parent, keeping each file on the way as a
 * partial record. That last file alone is parsed as a full version, and the partial records are
 * then folded into it from the nearest ancestor down to the file asked for, so the more specific
 * file wins. Reading and parsing failures at each level are reworded into the texts of errors.hpp.
 */
#include "core/version/inherit.hpp"

#include "base/fs.hpp"
#include "base/text.hpp"
#include "core/version/errors.hpp"
#include "core/version/maven.hpp"
#include "core/version/paths.hpp"
#include "core/version/version_io.hpp"

#include <algorithm>
#include <set>

namespace orv::core::version {

namespace {

// A child library without a key overrides nothing and is still kept. Duplicates within either list
// stay, as only parent entries are compared with the child's keys.
std::vector<Library> merge_libraries(std::vector<Library> parent, std::vector<Library> child) {
  std::set<std::string> overridden;
  for (const auto& lib : child)
    if (auto key = child_library_key(lib.name)) overridden.insert(*key);
  std::vector<Library> merged = std::move(child);
  for (auto& lib : parent)
    if (!overridden.count(parent_library_key(lib.name))) merged.push_back(std::move(lib));

  auto has = [](std::string_view needle) {
    return [needle](const Library& l) { return l.name.find(needle) != std::string::npos; };
  };
  // This runs on the merged list, so it works whichever side brought each of the two. The second
  // needle does not match the first library's name, which has "slf4j2" in that place.
  if (std::any_of(merged.begin(), merged.end(), has(":log4j-slf4j2-impl:")))
    std::erase_if(merged, has(":log4j-slf4j-impl:"));
  return merged;
}

Arguments merge_arguments(Arguments parent, Arguments child) {
  Arguments out;
  out.game = std::move(parent.game);
  out.game.insert(out.game.end(), std::make_move_iterator(child.game.begin()),
                  std::make_move_iterator(child.game.end()));
  out.jvm = std::move(child.jvm);
  out.jvm.insert(out.jvm.end(), std::make_move_iterator(parent.jvm.begin()),
                 std::make_move_iterator(parent.jvm.end()));
  return out;
}

// The cause of a failed read is dropped: a missing file and an unreadable one give the same error,
// naming the id of this level.
std::string read_version_text(const std::filesystem::path& data_dir, const std::string& id) {
  std::string rel = checked_version_id(id);
  std::string text;
  try {
    text = orv::fs::read_file(data_dir / "versions" / rel / (rel + ".json"));
  } catch (const std::exception&) {
    throw version_not_found(id);
  }
  if (!orv::text::is_utf8(text)) throw version_not_found(id);
  return text;
}

template <typename F>
auto as_json_error(F&& read) {
  try {
    return read();
  } catch (const std::exception& e) {
    throw json_error(e.what());
  }
}

std::string chain_text(const std::vector<std::string>& chain) {
  std::string out;
  for (const auto& id : chain) out += (out.empty() ? "" : " -> ") + id;
  return out;
}

}  // namespace

// A field the child leaves out keeps the parent's value. Without a child library list,
// merge_libraries is not run at all, so its log4j rule is not applied either.
VersionJson merge_inherited_version(VersionJson parent, PartialVersionJson child) {
  VersionJson out = std::move(parent);
  out.id = std::move(child.id);
  if (child.type) out.type = *child.type;
  if (child.main_class) out.main_class = std::move(*child.main_class);
  if (child.asset_index) out.asset_index = std::move(*child.asset_index);
  if (child.downloads) out.downloads = std::move(*child.downloads);
  if (child.java_version) out.java_version = std::move(*child.java_version);
  if (child.minecraft_arguments) out.minecraft_arguments = std::move(child.minecraft_arguments);
  if (child.libraries) out.libraries = merge_libraries(std::move(out.libraries), std::move(*child.libraries));
  if (child.arguments)
    out.arguments = out.arguments ? merge_arguments(std::move(*out.arguments), std::move(*child.arguments))
                                  : std::move(child.arguments);
  return out;
}

VersionJson load_version_json(const std::filesystem::path& data_dir, std::string_view id) {
  return load_version_chain(data_dir, id).version;
}

LoadedVersion load_version_chain(const std::filesystem::path& data_dir, std::string_view id) {
  std::vector<std::string> chain{std::string(id)};
  std::vector<PartialVersionJson> children;  // the first one is the file asked for
  for (;;) {
    // The reference points into `chain` and may dangle after a push_back, so it is bound afresh in
    // each round and not used after one.
    const std::string& current = chain.back();
    std::string text = read_version_text(data_dir, current);
    // The probe comes first because it decides which parser the text gets: the partial one for a
    // file with a parent, the full one for the end of the chain.
    Probe probe = as_json_error([&] { return parse_version_probe(text); });
    if (!probe.inherits_from) {
      VersionJson merged = as_json_error([&] { return parse_version_json(text); });
      // Children are stored from the requested file upwards, so they are merged in reverse: for A
      // inheriting B inheriting C, B goes into C first, then A into that result.
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        merged = merge_inherited_version(std::move(merged), std::move(*it));
      return LoadedVersion{std::move(merged), current};
    }
    children.push_back(as_json_error([&] { return parse_partial_version_json(text); }));
    const std::string& parent = *probe.inherits_from;
    // Checked before the parent is read, so a loop ends here; a file naming itself gives "A -> A".
    if (std::find(chain.begin(), chain.end(), parent) != chain.end()) {
      chain.push_back(parent);
      throw Error("Version inheritance loops: " + chain_text(chain));
    }
    // The chain counts the requested file too: 16 steps make 17 ids, and a parent named by the
    // 17th file is refused.
    if (static_cast<int>(chain.size()) > kMaxInheritanceDepth) {
      chain.push_back(parent);
      throw Error("Version inheritance is deeper than " + std::to_string(kMaxInheritanceDepth) +
                  " levels: " + chain_text(chain));
    }
    chain.push_back(parent);
  }
}

}  // namespace orv::core::version
