#include "support/loader_stand_ins.hpp"

#include "support/game_mirror.hpp"
#include "support/java_build.hpp"
#include "support/test_http_server.hpp"
#include "support/zip_file.hpp"

#include <mutex>

namespace orv::test {

namespace {

using nlohmann::json;

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : "|") + item;
  return out;
}

// One "key=value" line of a properties file.
std::string property(const std::string& key, const std::string& value) {
  std::string line = key + "=";
  for (char c : value) line += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return line + "\n";
}

const std::vector<ZipEntry>& installer_classes() {
  static std::once_flag once;
  static std::vector<ZipEntry> classes;
  std::call_once(once, [] { classes = compile_java({"loaders/FakeInstaller.java"}, {"FakeInstaller"}); });
  return classes;
}

}  // namespace

const std::string& tiny_loader_jar() {
  static std::once_flag once;
  static std::string jar;
  std::call_once(once, [] {
    jar = make_zip(compile_java({"launch/TinyLoader.java", "launch/TinyGame.java"}, {"TinyLoader"}));
  });
  return jar;
}

std::string fake_installer_jar(const FakeInstallerPlan& plan) {
  std::vector<ZipEntry> entries = installer_classes();
  entries.push_back(jar_manifest("FakeInstaller"));
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : plan.files) {
    paths.push_back(path);
    entries.push_back({"fake-installer/files/" + path, bytes});
  }
  const std::string properties = property("exit", std::to_string(plan.exit_code)) +
                                 property("stdout", joined(plan.stdout_lines)) +
                                 property("stderr", joined(plan.stderr_lines)) +
                                 property("stderrBytes", std::to_string(plan.stderr_bytes)) +
                                 property("sleepMs", std::to_string(plan.sleep_ms)) + property("files", joined(paths));
  entries.push_back({"fake-installer/plan.properties", properties});
  return make_zip(entries);
}

std::map<std::string, std::string> installed_loader_files(const std::string& id, const std::string& game,
                                                          const std::string& maven) {
  const std::string& jar = tiny_loader_jar();
  json artifact = {{"path", kTinyLoaderPath}, {"sha1", sha1_hex(jar)}, {"size", jar.size()},
                   {"url", maven + kTinyLoaderPath}};
  json version = {{"id", id},
                  {"inheritsFrom", game},
                  {"type", "release"},
                  {"mainClass", kTinyLoaderMainClass},
                  {"arguments", {{"game", json::array()}, {"jvm", json::array()}}},
                  {"libraries", {{{"name", kTinyLoaderLibrary}, {"downloads", {{"artifact", artifact}}}}}}};
  return {{"versions/" + id + "/" + id + ".json", version.dump(2)},
          {std::string("libraries/") + kTinyLoaderPath, jar}};
}

json tiny_loader_profile(const std::string& id, const std::string& game, const std::string& maven) {
  const std::string& jar = tiny_loader_jar();
  return {{"id", id},
          {"inheritsFrom", game},
          {"mainClass", kTinyLoaderMainClass},
          {"libraries", {{{"name", kTinyLoaderLibrary}, {"url", maven}, {"sha1", sha1_hex(jar)}, {"size", jar.size()}}}}};
}

void serve_maven_file(TestHttpServer& server, const std::string& path, const std::string& bytes) {
  server.on(path, Reply::bytes(bytes));
  server.on(path + ".sha1", Reply::text(sha1_hex(bytes)));
}

}  // namespace orv::test
