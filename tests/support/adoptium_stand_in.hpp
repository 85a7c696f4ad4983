#pragma once
// A stand-in of the Adoptium API on a TestHttpServer: the release answer (made from a
// real answer's first release, its Linux x64 package turned into the JRE package) and
// the runtime archive it points to.

#include <cstdint>
#include <optional>
#include <string>

namespace orv::test {

class TestHttpServer;

// A tar.gz holding <top>/bin/java, a shell script that answers "-version" as a runtime
// of `version` would, and <top>/lib/modules.
std::string runtime_archive(const std::string& top, const std::string& version);

struct AdoptiumRelease {
  std::uint32_t major = 17;
  std::string release_name = "jdk-17.0.9+9";
  std::string archive;                   // served as the package
  std::optional<std::string> sha256;     // the answer's checksum; the archive's own when none
  std::string answer_path() const;       // the path download_java_version asks (8: the pinned release)
  std::string archive_path() const;
};

// The answer's JSON text, with `link` as the package's address.
std::string adoptium_answer(const AdoptiumRelease& release, const std::string& link);

// Serves the answer and the archive; the endpoints' adoptium_api is <base>/v3.
void serve_adoptium(TestHttpServer& server, const AdoptiumRelease& release);

}  // namespace orv::test
