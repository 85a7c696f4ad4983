// The test build in a real window: on a virtual display of its own, inside a D-Bus session
// of its own, with a fresh home, data and configuration folders and a stand-in browser.
// The test page reports what it sees on its console, which the test build prints.

#include "base/fs.hpp"
#include "support/desktop_session.hpp"
#include "support/minisign_key.hpp"
#include "support/release_package.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace stdfs = std::filesystem;

const std::string one_pixel_png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00"
    "\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xdf\xc0\x00\x00\x04\x01\x01\x80\xc5"
    "\x2a\x18\x5d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

constexpr std::string_view report_marker = "CONSOLE LOG ORVTEST ";

// The page's reports in a stretch of output: key and value, in order.
std::vector<std::pair<std::string, json>> reports_in(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, json>> out;
  for (const auto& line : lines) {
    auto at = line.find(report_marker);
    if (at == std::string::npos) continue;
    auto value = json::parse(line.substr(at + report_marker.size()), nullptr, false);
    if (value.is_array() && value.size() == 2 && value[0].is_string()) out.emplace_back(value[0], value[1]);
  }
  return out;
}

json first(const std::vector<std::pair<std::string, json>>& reports, const std::string& key) {
  for (const auto& [k, v] : reports) {
    if (k == key) return v;
  }
  return json("<no report " + key + ">");
}

std::vector<json> all(const std::vector<std::pair<std::string, json>>& reports, const std::string& key) {
  std::vector<json> out;
  for (const auto& [k, v] : reports) {
    if (k == key) out.push_back(v);
  }
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Whatever the program leaves behind comes back to this process, so it can be found.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    display_ = std::make_unique<VirtualDisplay>();
  }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(display_->running()) << "Xvfb did not start";
    data_dir_ = home_.data_home() / "Orvikan";
    dir_.write("home/data/Orvikan/gui/inside.png", one_pixel_png);
    dir_.write("home/data/outside.png", one_pixel_png);
    stdfs::create_symlink(home_.data_home() / "outside.png", data_dir_ / "gui/link-out.png");
    dir_.write("home/data/Orvikan/gui/port.txt", std::to_string(foreign_.port()));
    foreign_.otherwise([](const RecordedRequest&) { return Reply::text("<script>alert('foreign')</script>"); });
  }

  void TearDown() override { expect_nothing_left(); }

  std::unique_ptr<ChildProcess> launch(bool with_display = true, const std::map<std::string, std::string>& env = {},
                                       const std::string& program = ORVIKAN_TEST_BUILD) {
    auto options = home_.session(program, with_display ? display_->name() : "");
    options.env.insert(env.begin(), env.end());
    options.env["ORVIK_LOG"] = "warn";
    options.env["LSAN_OPTIONS"] = std::string("suppressions=") + ORVIKAN_LSAN_SUPPRESSIONS + ":print_suppressions=0";
    options.env["UBSAN_OPTIONS"] = std::string("print_stacktrace=1:suppressions=") + ORVIKAN_UBSAN_SUPPRESSIONS;
    return std::make_unique<ChildProcess>(std::move(options));
  }

  // The test build's own process below dbus-run-session.
  static pid_t program_of(const ChildProcess& session) {
    for (pid_t pid : process_tree(session.pid())) {
      if (process_name(pid).rfind("orvikan_test", 0) == 0) return pid;
    }
    return -1;
  }

  static bool reported(const ChildProcess& child, const std::string& key) {
    auto reports = reports_in(child.output_lines());
    return std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r.first == key; });
  }

  static void wait_for_report(ChildProcess& child, const std::string& key, std::chrono::milliseconds limit = 90s) {
    std::string marker = std::string(report_marker) + "[\"" + key + "\"";
    auto line = child.wait_for_line([&](const std::string& l) { return l.find(marker) != std::string::npos; }, limit);
    ASSERT_TRUE(line.has_value()) << "no report " << key << "\nstderr:\n" << child.error_text();
  }

  // Every process the program started has ended with it.
  void expect_nothing_left() {
    std::vector<pid_t> left;
    for (int i = 0; i < 500; ++i) {
      left.clear();
      for (pid_t pid : child_processes(getpid())) {
        if (pid == display_->pid()) continue;
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) continue;  // ended; now reaped
        left.push_back(pid);
      }
      if (left.empty()) return;
      std::this_thread::sleep_for(10ms);
    }
    for (pid_t pid : left) {
      ADD_FAILURE() << "left running: " << pid << " " << process_name(pid);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  static inline std::unique_ptr<VirtualDisplay> display_;
  TempDir dir_{"orvikan-window"};
  DesktopHome home_{dir_ / "home"};
  stdfs::path data_dir_;
  TestHttpServer foreign_;
};

TEST_F(WindowTest, TheTestPageDrivesTheShellThenRestartsAndExits) {
  {
    SCOPED_TRACE("first start");
    auto session = launch();
    wait_for_report(*session, "done");
    auto reports = reports_in(session->output_lines());

    EXPECT_EQ(first(reports, "shown"), "main");
    EXPECT_EQ(first(reports, "data_dir"), data_dir_.string());
    EXPECT_TRUE(first(reports, "roundtrip_ms").is_number());
    EXPECT_EQ(first(reports, "records"), json::parse("[[0,8],[1,8],[2,20008],[3,8],[4,8],[5,20008]]"));
    EXPECT_EQ(first(reports, "events"), json::array({"test-instance"}));
    EXPECT_EQ(first(reports, "events_after_unlisten"), 1);
    EXPECT_EQ(first(reports, "refusals"),
              json({{"setSize", {"error", "Command plugin:window|set_size not allowed by ACL"}},
                    {"menu", {"error", "Command new not found"}},
                    {"unknown", {"error", "Command no_such_command not found"}},
                    {"shellExecute", {"error", "Command plugin:shell|execute not allowed by ACL"}},
                    {"fileAddress", "error"}}));
    // The test build, like the launcher built without an update key, offers no updates.
    EXPECT_EQ(first(reports, "update_check"), json({"error", "Self-update is not configured in this build"}));
    EXPECT_EQ(first(reports, "local_files"),
              json({{"inside", "loaded"}, {"linkOut", "refused"}, {"dotDot", "refused"}, {"outside", "refused"}}));

    // A reload's channels never hear the last page's sender, though their numbers repeat.
    EXPECT_EQ(first(reports, "reused_channel_ids"), true);
    EXPECT_TRUE(all(reports, "stale_record").empty());

    // Pages of another origin: a sandboxed frame finds no way to the shell, a frame of a
    // web address never loads, and the view does not leave the application's pages.
    EXPECT_EQ(first(reports, "foreign"), json::parse(R"([{"foreign":{"internals":"undefined","handlers":"undefined",
                                                          "parentInternals":"blocked","parentEvent":"blocked"}}])"));
    // The last page's slow sender ends meanwhile; events are the application's, so this
    // page hears it. Nothing the frames tried ran.
    EXPECT_EQ(first(reports, "foreign_events"), json::array({"slow"}));
    EXPECT_EQ(first(reports, "remote_frame"), "about:blank");
    EXPECT_EQ(first(reports, "still_here"), "orvikan://localhost/lab.html");
    EXPECT_TRUE(foreign_.requests().empty());
    EXPECT_EQ(first(reports, "stored"), "a");
    EXPECT_TRUE(all(reports, "page_error").empty()) << all(reports, "page_error").front();

    // Both start the browser at once, so either may note its address first.
    std::vector<std::string> opened;
    std::istringstream lines(home_.opened_addresses());
    for (std::string line; std::getline(lines, line);) opened.push_back(line);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/from-link", "https://example.org/from-open"}));

    auto shot = capture_window(display_->name(), 1280, 800);
    ASSERT_TRUE(shot.has_value()) << "no 1280x800 window on the display";
    shot->write_ppm("window-test.ppm");
    EXPECT_GT(shot->distinct_colours(), 8u);

    pid_t program = program_of(*session);
    ASSERT_GT(program, 0);
    ::kill(program, SIGTERM);
    EXPECT_EQ(session->wait(30s), 0) << session->error_text();
  }
  expect_nothing_left();
  {
    SCOPED_TRACE("second start: local storage kept, restart, exit");
    auto session = launch();
    auto status = session->wait(90s);
    auto reports = reports_in(session->output_lines());
    EXPECT_EQ(all(reports, "stage"), (std::vector<json>{"a", "b"}));  // one start, then the restarted one
    EXPECT_EQ(status, 7) << session->error_text();
  }
}

TEST_F(WindowTest, WithoutADisplayTheProgramEndsWithTheFatalText) {
  auto session = launch(/*with_display=*/false);
  auto status = session->wait(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_NE(session->error_text().find("error while running vamon application: cannot open display"),
            std::string::npos)
      << session->error_text();
  EXPECT_FALSE(stdfs::exists(data_dir_ / "orvik.db"));  // nothing was set up
}

TEST_F(WindowTest, AnUpdateIsInstalledAndTheRestartRunsTheNewProgram) {
  // The installed program: a copy of the test build in a self-contained install folder.
  const auto install = dir_ / "apps" / "orvikan";
  const auto program = install / stdfs::path(ORVIKAN_TEST_BUILD).filename();
  stdfs::create_directories(install);
  stdfs::copy_file(ORVIKAN_TEST_BUILD, program);
  dir_.write("apps/orvikan/self-contained.txt", "self-contained\n");
  // The release: a program of the same name that notes its version and ends with 9.
  const auto release = dir_ / "release" / "orvikan";
  fs::write_atomic(release / program.filename(),
                   "#!/bin/sh\necho 0.1.0 > \"$(dirname \"$0\")/../restarted.txt\"\nexit 9\n", stdfs::perms(0755));
  dir_.write("release/orvikan/self-contained.txt", "self-contained\n");
  const auto package = pack_folder(release, dir_ / "orvikan-0.1.0-linux-x86_64.tar.gz");

  stdfs::create_directories(dir_ / "keys");
  MinisignKey signer(dir_ / "keys");
  const auto cert = make_test_certificate(dir_.path());
  TestHttpServer server(cert);
  server.on("/orvikan.tar.gz", Reply::bytes(fs::read_file(package)));
  server.on("/latest.json",
            Reply::json(json{{"version", "0.1.0"},
                             {"notes", "Faster starts"},
                             {"pub_date", "2025-06-01T10:00:00Z"},
                             {"platforms",
                              {{"linux-x86_64", {{"url", server.url("/orvikan.tar.gz")}, {"signature", signer.sign(package)}}}}}}
                            .dump()));

  auto session = launch(true,
                        {{"ORVIKAN_TEST_UPDATER_ENDPOINT", server.url("/latest.json")},
                         {"ORVIKAN_TEST_UPDATER_PUBKEY", signer.pubkey_setting()},
                         {"ORVIKAN_TEST_CA_FILE", cert.cert_file.string()}},
                        program.string());
  const auto status = session->wait(120s);
  auto reports = reports_in(session->output_lines());
  EXPECT_EQ(first(reports, "update"), json({{"version", "0.1.0"},
                                            {"currentVersion", "0.0.3"},
                                            {"date", "2025-06-01T10:00:00Z"},
                                            {"body", "Faster starts"}}));
  EXPECT_EQ(first(reports, "installed"), json({"ok", nullptr}));
  EXPECT_EQ(first(reports, "update_events"), json({"Started", "Finished"}));
  EXPECT_TRUE(all(reports, "page_error").empty()) << all(reports, "page_error").front();
  // The restart ran the new program from the same path.
  EXPECT_EQ(status, 9) << session->error_text();
  EXPECT_EQ(fs::read_file(dir_ / "apps" / "restarted.txt"), "0.1.0\n");
  EXPECT_TRUE(stdfs::exists(dir_ / "apps" / ".orvikan.old" / program.filename()));
  EXPECT_EQ(server.count("/orvikan.tar.gz"), 1u);
}

}  // namespace
}  // namespace orv::test
