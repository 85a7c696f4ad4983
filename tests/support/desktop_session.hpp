#pragma once
// Tools for tests and benchmarks that run the real program in a window: a virtual X
// display of their own, child processes with their output collected line by line, the
// process tree's memory, and screenshots and input through the X server.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

// Xvfb on a display number it picks itself; stopped with the object.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1600, int height = 1000);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool running() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// One child process in a process group of its own, standard output and error read line
// by line as they come (output_lines holds both, in arrival order). The destructor ends
// the group if it still runs.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // set on top of this process's environment
    std::vector<std::string> unset;          // removed from it
  };

  explicit ChildProcess(Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::chrono::steady_clock::time_point started() const { return started_; }

  std::vector<std::string> output_lines() const;  // lines of either stream so far
  std::string error_text() const;                 // standard error so far
  // Waits for an output line that `match` accepts and returns it.
  std::optional<std::string> wait_for_line(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds limit);
  // The exit status (128 + signal number for a signal), or nothing while it runs.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void signal(int number);

 private:
  void read_loop(int fd, bool is_stdout);

  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::string partial_[2];
  std::string errors_;
  std::optional<int> status_;
  std::thread out_reader_;
  std::thread err_reader_;
};

// A fresh home for a desktop program below `root`: home, data, configuration, cache and
// runtime folders, and a stand-in default browser that notes each address it is given.
class DesktopHome {
 public:
  explicit DesktopHome(std::filesystem::path root);

  std::filesystem::path data_home() const { return root_ / "data"; }  // XDG_DATA_HOME
  std::string opened_addresses() const;                                 // one per line

  // `program` inside a D-Bus session of its own on `display` (none: no display at all),
  // with this home and no accessibility bus.
  ChildProcess::Options session(const std::string& program, const std::string& display) const;

 private:
  std::filesystem::path root_;
};

// The processes whose parent is `parent`, and all below them.
std::vector<pid_t> child_processes(pid_t parent);
std::vector<pid_t> process_tree(pid_t root);
// The process's command name ("WebKitWebProces"), or empty when it is gone.
std::string process_name(pid_t pid);
// The process's peak resident memory (VmHWM) in bytes; 0 when it is gone.
std::size_t peak_resident_bytes(pid_t pid);
// The process's proportional share of memory now (Pss: pages shared with other processes
// count by their share), in bytes; 0 when it is gone.
std::size_t proportional_bytes(pid_t pid);

// A picture of the top-level window of the given size on `display`.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top to bottom

  std::size_t distinct_colours() const;
  void write_ppm(const std::filesystem::path& path) const;
};
std::optional<Screenshot> capture_window(const std::string& display, int width, int height);

// Notes when a top-level window is first mapped on a display.
class MapWatcher {
 public:
  explicit MapWatcher(const std::string& display);
  ~MapWatcher();
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;
  // The time of the first map after construction, waiting up to `limit`.
  std::optional<std::chrono::steady_clock::time_point> wait(std::chrono::milliseconds limit);

 private:
  struct Connection;
  std::unique_ptr<Connection> x_;
};

}  // namespace orv::test
