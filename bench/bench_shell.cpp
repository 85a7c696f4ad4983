// The desktop shell on a virtual display: five starts of the launcher, each timed from
// process start to the first map of its window (the page's "plugin:window|show"), with
// the peak memory of the launcher process and of the launcher with all its web
// processes; and five runs of the test build, whose page times 1,000 get_data_dir calls.
// Build in Release: the figures of a sanitizer build say little.
//
// Memory comes two ways. Peak resident memory (VmHWM) counts every page a process
// touched, the shared libraries' code included, so a sum over processes counts WebKit's
// libraries once per process. The proportional share (Pss, sampled every 100 ms for two
// seconds after the window shows) splits shared pages between the processes that map
// them, so its sum is what the processes take together.

#include "support/desktop_session.hpp"
#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orv::test::ChildProcess;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

pid_t program_in(const ChildProcess& session, const std::string& name) {
  for (pid_t pid : orv::test::process_tree(session.pid())) {
    if (orv::test::process_name(pid).rfind(name, 0) == 0) return pid;
  }
  return -1;
}

struct Start {
  double show_ms = 0;
  double launcher_mb = 0;      // peak resident
  double all_mb = 0;           // sum of peak resident
  double launcher_share = 0;   // peak proportional share
  double all_share = 0;        // peak of the summed proportional shares
  std::vector<std::pair<std::string, double>> processes;
};

constexpr double mebibyte = 1024.0 * 1024.0;

std::optional<Start> start_launcher(const orv::test::DesktopHome& home, const std::string& display) {
  orv::test::MapWatcher watcher(display);
  ChildProcess session(home.session(ORVIKAN_BINARY, display));
  auto shown = watcher.wait(30s);
  if (!shown) {
    std::fprintf(stderr, "the window never showed:\n%s\n", session.error_text().c_str());
    return std::nullopt;
  }
  Start start;
  start.show_ms = std::chrono::duration<double, std::milli>(*shown - session.started()).count();
  pid_t launcher = program_in(session, "orvikan");
  for (int sample = 0; sample < 20; ++sample) {  // while the page settles
    double all = 0;
    for (pid_t pid : orv::test::process_tree(launcher)) {
      double share = static_cast<double>(orv::test::proportional_bytes(pid)) / mebibyte;
      all += share;
      if (pid == launcher) start.launcher_share = std::max(start.launcher_share, share);
    }
    start.all_share = std::max(start.all_share, all);
    std::this_thread::sleep_for(100ms);
  }
  for (pid_t pid : orv::test::process_tree(launcher)) {
    double mb = static_cast<double>(orv::test::peak_resident_bytes(pid)) / mebibyte;
    start.processes.emplace_back(orv::test::process_name(pid), mb);
    start.all_mb += mb;
    if (pid == launcher) start.launcher_mb = mb;
  }
  ::kill(launcher, SIGTERM);
  session.wait(30s);
  return start;
}

std::optional<double> round_trip(const orv::test::DesktopHome& home, const std::string& display) {
  ChildProcess session(home.session(ORVIKAN_TEST_BUILD, display));
  const std::string marker = "ORVTEST [\"roundtrip_ms\",";
  auto line = session.wait_for_line([&](const std::string& l) { return l.find(marker) != std::string::npos; }, 60s);
  if (pid_t program = program_in(session, "orvikan_test"); program > 0) ::kill(program, SIGTERM);
  session.wait(30s);
  if (!line) return std::nullopt;
  auto value = nlohmann::json::parse(line->substr(line->find(marker) + std::string("ORVTEST ").size()));
  return value[1].get<double>();
}

}  // namespace

int main() {
  orv::test::VirtualDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  orv::test::TempDir dir("orvikan-bench-shell");
  orv::test::DesktopHome home(dir / "launcher");

  std::vector<double> shows, launcher, all, launcher_share, all_share;
  for (int run = 0; run < 5; ++run) {
    auto start = start_launcher(home, display.name());
    if (!start) return 1;
    shows.push_back(start->show_ms);
    launcher.push_back(start->launcher_mb);
    all.push_back(start->all_mb);
    launcher_share.push_back(start->launcher_share);
    all_share.push_back(start->all_share);
    std::printf("start %d: shown after %.0f ms; share %.1f MB launcher, %.1f MB in all; peak resident %.1f MB "
                "launcher, %.1f MB summed (",
                run + 1, start->show_ms, start->launcher_share, start->all_share, start->launcher_mb, start->all_mb);
    for (std::size_t i = 0; i < start->processes.size(); ++i)
      std::printf("%s%s %.1f", i ? ", " : "", start->processes[i].first.c_str(), start->processes[i].second);
    std::printf(")\n");
  }

  std::vector<double> trips;
  for (int run = 0; run < 5; ++run) {
    orv::test::DesktopHome test_home(dir / ("test-build-" + std::to_string(run)));
    auto ms = round_trip(test_home, display.name());
    if (!ms) {
      std::fprintf(stderr, "the test page reported no round trip\n");
      return 1;
    }
    trips.push_back(*ms);
  }

  std::printf("\nfirst show, median of 5 starts:          %.0f ms (target 800 ms)\n", median(shows));
  std::printf("get_data_dir round trip, median of 5 x 1,000 calls: %.3f ms per call (target 0.5 ms)\n", median(trips));
  auto most = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("launcher process, peak proportional share:   %.1f MB at most (target 120 MB)\n", most(launcher_share));
  std::printf("with all its web processes, peak share:      %.1f MB at most (target 350 MB)\n", most(all_share));
  std::printf("launcher process, peak resident:             %.1f MB at most\n", most(launcher));
  std::printf("with all its web processes, resident summed: %.1f MB at most\n", most(all));
  return 0;
}
