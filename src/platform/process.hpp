#pragma once
// Child processes: a program started from an argument vector, never through a shell,
// with standard input on the null device, standard output and error each on a pipe of
// its own, and no other descriptor of this process. The child gets a process group of
// its own, so kill() stops it and whatever it started.
//
//   platform::ProcessOptions options;
//   options.program = java;
//   options.args = {"-version"};
//   auto child = platform::ChildProcess::spawn(options);
//   while (auto line = child.read_line(platform::Stream::err)) ...   // one thread per stream
//   platform::ExitStatus status = child.wait();
//
// Each stream is read by one thread at a time; read both on separate threads (or with
// capture_output), since a child blocks once the pipe nobody reads is full. wait(),
// try_wait() and kill() may be called from any thread, also while the streams are read.
// The child is reaped by its own process id only, never by a wait for any child.
// A handle destroyed while its child still runs kills the child and reaps it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::platform {

struct ProcessOptions {
  std::filesystem::path program;  // run as given: an absolute path, no search of PATH
  std::vector<std::string> args;  // after the program's own name
  std::filesystem::path working_dir;  // empty: this process's
  // Set (or replaced) on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
};

struct ExitStatus {
  std::optional<int> code;    // the exit code of a child that ended on its own
  std::optional<int> signal;  // the signal that ended it otherwise
  bool success() const { return code == 0; }
  bool operator==(const ExitStatus&) const = default;
};

enum class Stream { out, err };

// What capture_output read.
struct CapturedOutput {
  std::string out;
  std::string err;
  ExitStatus status;
  bool timed_out = false;  // the child was killed at the deadline
  bool truncated = false;  // more than the limit was written; the rest was dropped
};

class ChildProcess {
 public:
  // The longest line read_line hands over in one piece; a longer one comes in pieces.
  static constexpr std::size_t default_max_line = 64 * 1024;

  // Starts the program. Throws orv::Error with the system's reason ("No such file or
  // directory (os error 2)") when it cannot be started.
  static ChildProcess spawn(const ProcessOptions& options);

  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();

  int pid() const;

  // The next line of one stream without its line end ("\n" or "\r\n"), waiting for it;
  // nothing once the stream has ended. Bytes are passed as they came (not checked as
  // UTF-8). A last line without a line end is handed over when the stream ends.
  std::optional<std::string> read_line(Stream stream, std::size_t max_line = default_max_line);

  // The exit status once the child has ended (it is then reaped); nothing while it runs.
  std::optional<ExitStatus> try_wait();
  // Waits for the child to end and reaps it; later calls give the same status.
  ExitStatus wait();
  // Sends SIGKILL to the child's process group unless the child has been reaped. Throws
  // orv::Error with the system's reason when the signal cannot be sent.
  void kill();

 private:
  friend CapturedOutput capture_output(ChildProcess&, std::chrono::steady_clock::time_point, std::size_t);

  struct Impl;
  explicit ChildProcess(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Reads both streams of `child` to their ends, keeping at most `max_bytes` of each, and
// reaps it. At `deadline` the child is killed and the call returns with timed_out set.
CapturedOutput capture_output(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                              std::size_t max_bytes = 64 * 1024);

}  // namespace orv::platform
