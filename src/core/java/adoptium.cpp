#include "core/java/adoptium.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace orv::core::java {

namespace {

using nlohmann::json;

std::string text_at(const json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_hex64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

constexpr std::string_view kQuery = "heap_size=normal&image_type=jre&jvm_impl=hotspot&project=jdk";

}  // namespace

std::optional<AdoptiumTarget> adoptium_target(const platform::OsInfo& os) {
  AdoptiumTarget t;
  if (os.name == "linux") {
    t = {"linux", "", ".tar.gz"};
  } else if (os.name == "windows") {
    t = {"windows", "", ".zip"};
  } else if (os.name == "osx") {
    t = {"mac", "", ".tar.gz"};
  } else {
    return std::nullopt;
  }
  if (os.arch == "x86_64")
    t.arch = "x64";
  else if (os.arch == "x86")
    t.arch = "x86";
  else if (os.arch == "arm64")
    t.arch = "aarch64";
  else if (os.arch == "arm32")
    t.arch = "arm";
  else
    return std::nullopt;
  return t;
}

std::string adoptium_release_url(std::string_view api_base, std::uint32_t major, const AdoptiumTarget& target) {
  if (major == 8)
    return fmt::format("{}/assets/release_name/eclipse/{}?architecture={}&{}&os={}", api_base, pinned_java8_release,
                       target.arch, kQuery, target.os);
  return fmt::format(
      "{}/assets/feature_releases/{}/ga?architecture={}&{}&os={}&page=0&page_size=1&sort_method=DEFAULT"
      "&sort_order=DESC&vendor=eclipse",
      api_base, major, target.arch, kQuery, target.os);
}

AdoptiumPackage pick_adoptium_package(std::string_view answer, const AdoptiumTarget& target) {
  json parsed = json::parse(answer, nullptr, false);
  if (parsed.is_discarded()) throw Error("the Adoptium answer is not JSON");
  const json* release = &parsed;
  if (parsed.is_array()) {
    if (parsed.empty()) throw Error("Adoptium lists no release");
    release = &parsed.front();
  }
  if (!release->is_object()) throw Error("the Adoptium answer is not a release");
  auto binaries = release->find("binaries");
  if (binaries == release->end() || !binaries->is_array()) throw Error("the Adoptium release lists no binaries");

  for (const json& b : *binaries) {
    if (!b.is_object() || text_at(b, "image_type") != "jre" || text_at(b, "os") != target.os ||
        text_at(b, "architecture") != target.arch)
      continue;
    if (auto impl = text_at(b, "jvm_impl"); !impl.empty() && impl != "hotspot") continue;
    auto pkg = b.find("package");
    if (pkg == b.end() || !pkg->is_object()) continue;
    AdoptiumPackage out;
    out.release_name = text_at(*release, "release_name");
    out.name = text_at(*pkg, "name");
    out.link = text_at(*pkg, "link");
    out.sha256 = text::ascii_lower(text_at(*pkg, "checksum"));
    if (auto size = pkg->find("size"); size != pkg->end() && size->is_number_unsigned())
      out.size = size->get<std::uint64_t>();
    if (!out.name.ends_with(target.extension)) continue;

    if (!fs::is_plain_name(out.release_name) || out.release_name.starts_with("."))
      throw Error("the Adoptium release name is not a plain name: " + out.release_name);
    if (!fs::is_plain_name(out.name) || out.name.starts_with("."))
      throw Error("the Adoptium package name is not a plain name: " + out.name);
    if (!is_hex64(out.sha256)) throw Error("the Adoptium package " + out.name + " has no SHA-256 checksum");
    if (!out.link.starts_with("https://") && !out.link.starts_with("http://"))
      throw Error("the Adoptium package " + out.name + " has no http(s) address");
    return out;
  }
  throw Error(fmt::format("Adoptium offers no {} {} JRE package ({})", target.os, target.arch, target.extension));
}

std::string runtime_folder_name(const AdoptiumPackage& package) { return package.release_name + "-jre"; }

}  // namespace orv::core::java
