/*
 * Builds a small fake Java runtime as a tar.gz, the API answer that describes it, and the two
 * server routes that hand them out. Link, checksum and size in the answer come from the same
 * release as the served bytes, so a client that checks the download finds a match unless a test
 * sets its own checksum.
 */
#include "support/adoptium_stand_in.hpp"

#include "support/game_mirror.hpp"
#include "support/java_runtime.hpp"
#include "support/tar_file.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <nlohmann/json.hpp>

namespace orv::test {

namespace {

using nlohmann::json;

std::string package_name(const AdoptiumRelease& r) {
  return "OpenJDK" + std::to_string(r.major) + "U-jre_x64_linux_hotspot_" + r.release_name + ".tar.gz";
}

}  // namespace

std::string runtime_archive(const std::string& top, const std::string& version) {
  // The text goes to standard error, where java itself prints its version, and must hold no single
  // quote, which would end the shell string.
  const std::string script = "#!/bin/sh\nprintf '%s' '" + java_version_text(version) + "' >&2\n";
  return make_tar_gz({tar_folder(top + "/"), tar_file(top + "/bin/java", script, 0755),
                      tar_file(top + "/lib/modules", made_bytes(7, 4096)), tar_file(top + "/release", "JAVA_VERSION=\"" + version + "\"\n")});
}

std::string AdoptiumRelease::answer_path() const {
  if (major == 8) return "/v3/assets/release_name/eclipse/jdk8u312-b07";
  return "/v3/assets/feature_releases/" + std::to_string(major) + "/ga";
}

std::string AdoptiumRelease::archive_path() const { return "/adoptium/files/" + package_name(*this); }

std::string adoptium_answer(const AdoptiumRelease& r, const std::string& link) {
  json releases = json::parse(test_data("adoptium/feature_releases_temurin.json"));
  json release = releases.at(0);
  release["release_name"] = r.release_name;
  for (auto& b : release["binaries"]) {
    // Packages of other platforms stay as the file has them, so the client still has to pick its
    // own.
    if (b["os"] != "linux" || b["architecture"] != "x64") continue;
    b["image_type"] = "jre";
    auto& p = b["package"];
    p["name"] = package_name(r);
    p["link"] = link;
    p["checksum"] = r.sha256.value_or(sha256_hex(r.archive));
    p["size"] = r.archive.size();
  }
  // The pinned release is answered alone, the newest of a feature version in a list.
  return (r.major == 8 ? release : json::array({release})).dump();
}

void serve_adoptium(TestHttpServer& server, const AdoptiumRelease& release) {
  server.on(release.answer_path(), Reply::json(adoptium_answer(release, server.url(release.archive_path()))));
  server.on(release.archive_path(), Reply::bytes(release.archive));
}

}  // namespace orv::test
