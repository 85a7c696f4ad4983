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

// A stand-in xdg-open on PATH that appends its pid and arguments to a record file.
class FakeFileManager {
 public:
  explicit FakeFileManager(bool present = true)
      : saved_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    if (present) {
      dir_.write("bin/xdg-open",
                 "#!/bin/sh\n"
                 "{ echo \"pid $$\"; for a in \"$@\"; do echo \"arg $a\"; done; } >> \"" +
                     (dir_ / "record").string() + "\"\n");
      stdfs::permissions(dir_ / "bin/xdg-open", stdfs::perms(0755));
    } else {
      stdfs::create_directories(dir_ / "bin");
    }
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  ~FakeFileManager() { setenv("PATH", saved_path_.c_str(), 1); }

  // The record's lines once `starts` programs have written theirs.
  std::vector<std::string> wait_for_lines(std::size_t starts) const {
    for (int i = 0; i < 5000; ++i) {
      auto lines = read_lines();
      std::size_t pids = 0;
      for (const auto& l : lines) pids += l.rfind("pid ", 0) == 0;
      if (pids >= starts && lines.size() >= 2 * starts) return lines;
      std::this_thread::sleep_for(1ms);
    }
    return read_lines();
  }

 private:
  std::vector<std::string> read_lines() const {
    std::ifstream in(dir_ / "record");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  test::TempDir dir_{"orvikan-xdg"};
  std::string saved_path_;
};

// True once the process is gone (reaped); a zombie still has its /proc entry.
bool gone(int pid) {
  for (int i = 0; i < 5000; ++i) {
    if (!stdfs::exists("/proc/" + std::to_string(pid))) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

std::string json_text(const std::string& s) { return json(s).dump(); }

TEST(DataDirCommands, BothAnswerTheSameTextAndIgnoreArguments) {
  test::TestShell shell;
  FakeFileManager fake;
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
  FakeFileManager fake;
  auto expected = Reply::value(json_text(shell.data_dir().string()));
  EXPECT_EQ(shell.call("open_data_dir"), expected);
  EXPECT_EQ(shell.call("open_data_dir"), expected);
  auto lines = fake.wait_for_lines(2);
  ASSERT_EQ(lines.size(), 4u);
  for (int i : {0, 2}) {
    ASSERT_EQ(lines[i].rfind("pid ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], "arg " + shell.data_dir().string());
    EXPECT_TRUE(gone(std::stoi(lines[i].substr(4)))) << "left a zombie: " << lines[i];
  }
  EXPECT_FALSE(stdfs::exists(stdfs::current_path() / "pwned"));
}

TEST(DataDirCommands, OpenAnswersWhenThereIsNoFileManager) {
  test::TestShell shell;
  FakeFileManager missing(false);
  EXPECT_EQ(shell.call("open_data_dir"), Reply::value(json_text(shell.data_dir().string())));
}

TEST(DataDirCommands, NamesOutsideTheBasicPlaneStayAndBytesThatAreNotUtf8BecomeReplacementCharacters) {
  test::TestShell::Options options;
  options.data_dir_name = "Orvikan-\xF0\x9F\x98\x80-\xFF";
  test::TestShell shell(options);
  auto reply = shell.call("get_data_dir");
  ASSERT_TRUE(reply.ok);
  auto text = json::parse(reply.body).get<std::string>();
  EXPECT_EQ(text, (shell.data_dir().parent_path() / "Orvikan-\xF0\x9F\x98\x80-\xEF\xBF\xBD").string());
}

}  // namespace
}  // namespace orv::app
