// The Secret Service store against a real gnome-keyring daemon. Each case runs this
// program again inside its own D-Bus session with a fresh HOME, so the user's keyring
// is never touched; when no keyring can be started there, the case is skipped.

#include "platform/credential_store.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orv::platform {
namespace {

constexpr int kNoKeyring = 77;

bool on_path(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct ChildRun {
  int status = -1;
  bool keyring_started = false;
  std::string output;
};

// Runs the disabled case `name` of this program; with `keyring`, inside dbus-run-session
// with an unlocked gnome-keyring, else with a session bus address that leads nowhere.
ChildRun run_case(const test::TempDir& dir, const std::string& name, bool keyring) {
  std::filesystem::create_directories(dir / "home");
  std::filesystem::create_directories(dir / "run");
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_also_run_disabled_tests --gtest_filter=SecretServiceStore." + name;
  const std::string marker = (dir / "started").string();

  std::ostringstream cmd;
  cmd << "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u DBUS_SESSION_BUS_ADDRESS"
      << " HOME=" << (dir / "home").string() << " XDG_RUNTIME_DIR=" << (dir / "run").string()
      << " ASAN_OPTIONS=detect_leaks=0 ";
  if (keyring) {
    cmd << "timeout -k 5 60 dbus-run-session -- sh -c '"
        << "printf %s orvikan-test | timeout 15 gnome-keyring-daemon --unlock --components=secrets --daemonize"
        << " >/dev/null 2>&1 || exit " << kNoKeyring << "; : > " << marker << "; exec \"$0\" " << filter << "' "
        << self;
  } else {
    cmd << "DBUS_SESSION_BUS_ADDRESS=unix:path=" << (dir / "run" / "no-bus").string() << " timeout -k 5 60 " << self
        << " " << filter;
  }
  cmd << " > " << (dir / "out.txt").string() << " 2>&1";

  ChildRun run;
  int raw = std::system(cmd.str().c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.keyring_started = std::filesystem::exists(marker);
  std::ifstream in(dir / "out.txt");
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

void expect_passed(const ChildRun& run) {
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

TEST(SecretServiceStore, StoresAndReadsInAFreshKeyring) {
  if (!on_path("dbus-run-session") || !on_path("gnome-keyring-daemon")) GTEST_SKIP() << "no gnome-keyring here";
  test::TempDir dir("orvikan-keyring");
  ChildRun run = run_case(dir, "DISABLED_InsideKeyringSession", true);
  if (!run.keyring_started) GTEST_SKIP() << "could not start a keyring: " << run.output;
  expect_passed(run);
}

TEST(SecretServiceStore, FailsQuicklyWithoutASessionBus) {
  test::TempDir dir("orvikan-keyring");
  expect_passed(run_case(dir, "DISABLED_WithoutSessionBus", false));
}

TEST(SecretServiceStore, DISABLED_InsideKeyringSession) {
  auto store = system_credential_store();
  EXPECT_EQ(store->read("Orvikan", "token_key"), std::nullopt);
  store->store("Orvikan", "token_key", "first-secret");
  store->store("Orvikan", "other_user", "other");
  EXPECT_EQ(store->read("Orvikan", "token_key"), "first-secret");
  store->store("Orvikan", "token_key", "second-secret");
  EXPECT_EQ(store->read("Orvikan", "token_key"), "second-secret");
  EXPECT_EQ(store->read("Orvikan", "other_user"), "other");

  // Once the keyring is locked, reads find nothing and stores fail: neither may ask
  // for the password.
  GError* err = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &err);
  ASSERT_NE(service, nullptr);
  GList* collections = secret_service_get_collections(service);
  ASSERT_GE(secret_service_lock_sync(service, collections, nullptr, nullptr, &err), 1);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  EXPECT_EQ(store->read("Orvikan", "token_key"), std::nullopt);
  try {
    store->store("Orvikan", "token_key", "third-secret");
    ADD_FAILURE() << "stored into a locked keyring";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
  }
}

TEST(SecretServiceStore, DISABLED_WithoutSessionBus) {
  auto store = system_credential_store();
  EXPECT_ANY_THROW(store->read("Orvikan", "token_key"));
  EXPECT_ANY_THROW(store->store("Orvikan", "token_key", "secret"));
}

}  // namespace
}  // namespace orv::platform
