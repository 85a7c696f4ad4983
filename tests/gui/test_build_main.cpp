// The test build of the launcher: the real program with the test page instead of the
// front-end, the page's console on standard output, and one hidden command,
// orvikan_test_emit, which sends `count` records on a channel, `intervalMs` apart, then
// emits "instance-stopped" with `payload` (a text). The update tests give it an update
// server, its key and the server's certificate through ORVIKAN_TEST_UPDATER_ENDPOINT,
// ORVIKAN_TEST_UPDATER_PUBKEY and ORVIKAN_TEST_CA_FILE. Built by its own target; the
// launcher never has any of it.

#include "app/command.hpp"
#include "app/command_table.hpp"
#include "app/shell/desktop_shell.hpp"
#include "core/runtime/task.hpp"
#include "records/json/record.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace orv::gui_test {

struct TestRecord {
  std::uint32_t n = 0;
  std::string text;
};

}  // namespace orv::gui_test

template <>
struct orv::records::json::RecordInfo<orv::gui_test::TestRecord> {
  static constexpr std::string_view name = "TestRecord";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("n", &orv::gui_test::TestRecord::n),
                                                 required("text", &orv::gui_test::TestRecord::text));
};

namespace orv::gui_test {

core::runtime::Task<void> orvikan_test_emit(app::Channel<TestRecord> channel, std::uint32_t count,
                                            std::uint32_t interval_ms, std::string payload,
                                            app::AppHandle& app) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (interval_ms > 0) co_await core::runtime::sleep_for(std::chrono::milliseconds(interval_ms));
    // Every third record is long, so a batch carries more than small pieces.
    std::string text = "record " + std::to_string(i) + (i % 3 == 2 ? std::string(20000, 'x') : std::string());
    TestRecord record{i, std::move(text)};
    co_await channel.send(record);
  }
  app.emit("instance-stopped", records::json::to_json(payload));
}

}  // namespace orv::gui_test

int main(int argc, char** argv) {
  static const std::vector<orv::app::CommandEntry> commands = [] {
    auto program = orv::app::command_table();
    std::vector<orv::app::CommandEntry> rows(program.begin(), program.end());
    rows.push_back(
        orv::app::bind<&orv::gui_test::orvikan_test_emit>("orvikan_test_emit", "channel", "count", "intervalMs",
                                                          "payload"));
    return rows;
  }();
  orv::app::RunOptions options;
  options.commands = commands;
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  options.build_context = [env] {
    auto context = orv::app::make_context(orv::app::shell::embedded_front_end());
    if (auto endpoint = env("ORVIKAN_TEST_UPDATER_ENDPOINT"); !endpoint.empty())
      context.config.updater.endpoints = {endpoint};
    context.config.updater.pubkey = env("ORVIKAN_TEST_UPDATER_PUBKEY");
    return context;
  };
  options.setup.state.http.extra_ca_file = env("ORVIKAN_TEST_CA_FILE");
  return orv::app::shell::run_desktop(argc, argv, std::move(options), {.argv = {}, .page_console_to_stdout = true});
}
