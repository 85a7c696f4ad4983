/*
 * Checks that both data folder commands answer the folder's path as a JSON string, and that
 * opening it starts a file manager properly. Each test builds its own shell; those that open the
 * folder first put a FakeFileManager in place, whose recorded lines give the process id and
 * arguments of each start. The process id is looked up under /proc, so the reaping check relies on
 * Linux.
 */
#include "app/fake_file_manager.hpp"
#include "app/test_shell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orv::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace stdfs = std::filesystem;

// True once the process is gone (reaped); a zombie still has its /proc entry.
bool gone(int pid) {
  // Polls for at least five seconds before giving up, since reaping happens apart from the
  // command's answer.
  for (int i = 0; i < 5000; ++i) {
    if (!stdfs::exists("/proc/" + std::to_string(pid))) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

std::string json_text(const std::string& s) { return json(s).dump(); }

TEST(DataDirCommands, BothAnswerTheSameTextAndIgnoreArguments) {
  test::TestShell shell;
  test::FakeFileManager fake;
  auto expected = Reply::value(json_text(shell.data_dir().string()));
  EXPECT_EQ(shell.call("get_data_dir"), expected);
  EXPECT_EQ(shell.call("get_data_dir", {{"anything", 1}}), expected);
  EXPECT_EQ(shell.call("open_data_dir"), expected);
  EXPECT_TRUE(stdfs::is_directory(shell.data_dir()));
}

TEST(DataDirCommands, OpenStartsTheFileManagerWithThePathAsItsOnlyArgumentAndReapsIt) {
  test::TestShell::Options options;
  options.data_dir_name = "Orvi kan; $(touch pwned) 'x'";  // one argument, never a shell line
  test::TestShell shell(options);
  test::FakeFileManager fake;
  auto expected = Reply::value(json_text(shell.data_dir().string()));
  EXPECT_EQ(shell.call("open_data_dir"), expected);
  EXPECT_EQ(shell.call("open_data_dir"), expected);
  auto lines = fake.wait_for_lines(2);
  // Two starts with two lines each, a pid and one arg. A path split at its spaces would add lines.
  ASSERT_EQ(lines.size(), 4u);
  for (int i : {0, 2}) {
    ASSERT_EQ(lines[i].rfind("pid ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], "arg " + shell.data_dir().string());
    EXPECT_TRUE(gone(std::stoi(lines[i].substr(4)))) << "left a zombie: " << lines[i];
  }
  // A shell would have run the touch in the current folder.
  EXPECT_FALSE(stdfs::exists(stdfs::current_path() / "pwned"));
}

TEST(DataDirCommands, OpenAnswersWhenThereIsNoFileManager) {
  test::TestShell shell;
  test::FakeFileManager missing(false);
  EXPECT_EQ(shell.call("open_data_dir"), Reply::value(json_text(shell.data_dir().string())));
}

TEST(DataDirCommands, NamesOutsideTheBasicPlaneStayAndBytesThatAreNotUtf8BecomeReplacementCharacters) {
  test::TestShell::Options options;
  options.data_dir_name = "Orvikan-\xF0\x9F\x98\x80-\xFF";
  test::TestShell shell(options);
  auto reply = shell.call("get_data_dir");
  ASSERT_TRUE(reply.ok);
  auto text = json::parse(reply.body).get<std::string>();
  // The valid four-byte sequence is kept; the lone FF turns into EF BF BD, the UTF-8 form of
  // U+FFFD.
  EXPECT_EQ(text, (shell.data_dir().parent_path() / "Orvikan-\xF0\x9F\x98\x80-\xEF\xBF\xBD").string());
}

}  // namespace
}  // namespace orv::app
