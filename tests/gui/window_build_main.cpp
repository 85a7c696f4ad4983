// The window build: the launcher's real front-end and back-end in the real window, on a
// data directory the test names and with every service address at loopback stand-ins,
// open to WebKitWebDriver. Built for tests only; the launcher never takes automation.
//
//   orvikan_window_build [--automation] --data-dir DIR [--services ORIGIN]
//
// WebKitWebDriver starts it with the arguments the test gives (older drivers put
// --automation first) and the address of its inspector server in the environment;
// the window always takes the driver's session. The page's console goes to standard output, one line per message. A benchmark may
// name a script of its own in ORVIKAN_WINDOW_PAGE_SCRIPT (a file), run in the page
// before the page's scripts.

#include "app/command_table.hpp"
#include "app/shell/desktop_shell.hpp"
#include "app/startup.hpp"
#include "core/http/endpoints.hpp"
#include "platform/credential_store.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>
#include <system_error>

namespace {

namespace stdfs = std::filesystem;

// Nothing listens on the discard port, so a service nobody stood in for fails at once.
constexpr const char* closed_origin = "http://127.0.0.1:9";

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "orvikan_window_build: " << problem << "\n"
            << "usage: orvikan_window_build [--automation] --data-dir DIR [--services ORIGIN]\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  stdfs::path data_dir;
  std::string services = closed_origin;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--automation") {
      continue;
    } else if (flag == "--data-dir") {
      data_dir = value();
    } else if (flag == "--services") {
      services = value();
    } else {
      usage("unknown argument " + flag);
    }
  }
  if (data_dir.empty()) usage("--data-dir is required");
  std::error_code ec;
  stdfs::create_directories(data_dir, ec);
  data_dir = stdfs::absolute(data_dir);

  orv::app::RunOptions options;
  options.build_context = [] { return orv::app::make_context(orv::app::shell::embedded_front_end()); };
  options.setup.data_dir = [data_dir] { return data_dir; };
  // A run's token key lives as long as the run.
  auto store = std::make_shared<orv::platform::MemoryCredentialStore>();
  options.setup.credential_store = [store] { return store; };
  options.setup.state.endpoints = orv::core::http::Endpoints{}.at_origin(services);
  // The sign-in goes to the stand-in, which takes any application id.
  options.setup.state.endpoints.microsoft_client_id = "0a1b2c3d-0000-4000-8000-00000000cafe";
  std::string page_script;
  if (const char* file = std::getenv("ORVIKAN_WINDOW_PAGE_SCRIPT"); file && *file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) usage(std::string("cannot read ") + file);
    std::ostringstream text;
    text << in.rdbuf();
    page_script = text.str();
  }
  return orv::app::shell::run_desktop(
      argc, argv, std::move(options),
      {.argv = {}, .page_console_to_stdout = true, .allow_automation = true, .test_page_script = page_script});
}
