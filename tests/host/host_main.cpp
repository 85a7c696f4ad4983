// The test host: the launcher's real back-end on a data directory the test names, served
// to a browser over HTTP and a WebSocket on 127.0.0.1 (host_shell.hpp). Built for tests
// only.
//
//   orvikan_test_host --data-dir DIR [--services ORIGIN] [--endpoint NAME=URL]...
//                     [--microsoft-client-id ID] [--dialogs FILE] [--downloads-dir DIR]
//                     [--port N] [--ready-file FILE]
//   orvikan_test_host --print-asset PATH
//
// Every service address points at ORIGIN ("http://127.0.0.1:PORT", keeping each path),
// or at a closed loopback port when none is given; --endpoint moves one address
// ("modrinth_api=http://127.0.0.1:7000/v2"); --microsoft-client-id names the application
// id a sign-in sends (the build's, often none, otherwise). --downloads-dir names the folder
// taken for the user's Downloads folder; without it there is none, so no test reads the
// real one. Once it listens, the host prints
//   ready {"address":"http://127.0.0.1:PORT/?token=...","origin":...,"token":...,"dataDir":...}
// on standard output and writes the same JSON to the ready file, if one is named.
// --print-asset writes one embedded file as the launcher serves it ("/index.html" with
// its policy) to standard output and ends.

#include "app/command_table.hpp"
#include "app/shell/assets.hpp"
#include "app/startup.hpp"
#include "base/error.hpp"
#include "base/fs.hpp"
#include "core/http/endpoints.hpp"
#include "host/host_shell.hpp"
#include "platform/credential_store.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

namespace stdfs = std::filesystem;
using orv::core::http::Endpoints;

// Port 9 (discard): nothing listens there, so a service the test did not stand in for
// fails at once instead of reaching out.
constexpr std::string_view closed_origin = "http://127.0.0.1:9";

struct Arguments {
  stdfs::path data_dir;
  std::string services{closed_origin};
  std::vector<std::pair<std::string, std::string>> endpoints;
  std::optional<std::string> microsoft_client_id;
  std::optional<stdfs::path> dialogs;
  std::optional<stdfs::path> downloads_dir;
  std::optional<stdfs::path> ready_file;
  std::optional<std::string> print_asset;
  int port = 0;
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "orvikan_test_host: " << problem << "\n"
            << "usage: orvikan_test_host --data-dir DIR [--services ORIGIN] [--endpoint NAME=URL]...\n"
            << "                         [--microsoft-client-id ID] [--dialogs FILE] [--downloads-dir DIR]\n"
            << "                         [--port N] [--ready-file FILE]\n"
            << "       orvikan_test_host --print-asset PATH\n";
  std::exit(2);
}

Arguments parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--data-dir") {
      args.data_dir = value();
    } else if (flag == "--services") {
      args.services = value();
    } else if (flag == "--endpoint") {
      auto pair = value();
      auto eq = pair.find('=');
      if (eq == std::string::npos) usage("--endpoint takes NAME=URL");
      args.endpoints.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    } else if (flag == "--microsoft-client-id") {
      args.microsoft_client_id = value();
    } else if (flag == "--dialogs") {
      args.dialogs = value();
    } else if (flag == "--downloads-dir") {
      args.downloads_dir = value();
    } else if (flag == "--ready-file") {
      args.ready_file = value();
    } else if (flag == "--print-asset") {
      args.print_asset = value();
    } else if (flag == "--port") {
      try {
        args.port = std::stoi(value());
      } catch (const std::exception&) {
        usage("--port takes a number");
      }
    } else {
      usage("unknown argument " + flag);
    }
  }
  if (args.data_dir.empty() && !args.print_asset) usage("--data-dir is required");
  return args;
}

Endpoints endpoints_of(const Arguments& args) {
  Endpoints endpoints = Endpoints{}.at_origin(args.services);
  for (const auto& [name, url] : args.endpoints) {
    auto fields = Endpoints::fields();
    auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == name; });
    if (field == fields.end()) usage("no service address named " + name);
    endpoints.*field->address = url;
  }
  if (args.microsoft_client_id) endpoints.microsoft_client_id = *args.microsoft_client_id;
  return endpoints;
}

std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) usage("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse(argc, argv);
  if (args.print_asset) {
    auto file = orv::app::shell::find_asset(orv::app::shell::embedded_front_end(), *args.print_asset);
    if (!file) {
      std::cerr << "orvikan_test_host: no embedded file " << *args.print_asset << "\n";
      return 1;
    }
    std::cout << *file << std::flush;
    return 0;
  }
  std::error_code ec;
  stdfs::create_directories(args.data_dir, ec);
  auto data_dir = stdfs::absolute(args.data_dir);

  orv::test_host::HostOptions host;
  host.port = args.port;
  if (args.dialogs) {
    try {
      host.dialogs = orv::test_host::parse_dialog_answers(read_file(*args.dialogs));
    } catch (const std::exception& e) {
      usage(args.dialogs->string() + ": " + e.what());
    }
  }
  host.ready = [&](const std::string& address, const orv::test_host::Gate& gate) {
    nlohmann::json ready{
        {"address", address}, {"origin", gate.origin()}, {"token", gate.token}, {"dataDir", data_dir.string()}};
    auto text = ready.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (args.ready_file) orv::fs::write_atomic(*args.ready_file, text + "\n");
    std::cout << "ready " << text << std::endl;
  };
  orv::test_host::HostShell shell(std::move(host));

  orv::app::RunOptions options;
  options.build_context = [] { return orv::app::make_context(orv::app::shell::embedded_front_end()); };
  options.setup.data_dir = [data_dir] { return data_dir; };
  // A run's token key lives as long as the run.
  auto store = std::make_shared<orv::platform::MemoryCredentialStore>();
  options.setup.credential_store = [store] { return store; };
  options.setup.state.endpoints = endpoints_of(args);
  std::optional<stdfs::path> downloads;
  if (args.downloads_dir) downloads = stdfs::absolute(*args.downloads_dir);
  options.setup.state.downloads_dir = [downloads] { return downloads; };
  return orv::app::run(shell, options);
}
