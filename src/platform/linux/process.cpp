/*
 * Starts a child with posix_spawn and keeps its pid and the read ends of its two output pipes in
 * Impl. read_line and capture_output both draw bytes through Impl::fill into a pipe's pending text
 * and consume them from `start`. The mutex covers signalling and reaping, not the pipes. Once a
 * child is reaped the system may give its id to another process, so the signalling code looks at
 * `reaped` under the mutex first.
 */
#include "platform/process.hpp"

#include "base/error.hpp"
#include "base/os_error.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace orv::platform {

namespace {

// Owns one descriptor, with -1 for none. A move leaves -1 behind, so a descriptor is closed by one
// owner only.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Both ends made close-on-exec: only the dup2 in the child's file actions passes one on.
std::pair<Fd, Fd> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(os_error_text(errno));
  return {Fd(fds[0]), Fd(fds[1])};
}

class FileActions {
 public:
  FileActions() {
    if (int rc = posix_spawn_file_actions_init(&fa_); rc != 0) throw Error(os_error_text(rc));
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &fa_; }
  // The posix_spawn family returns its error number instead of setting errno, so the result itself
  // is what gets turned into text.
  void check(int rc) {
    if (rc != 0) throw Error(os_error_text(rc));
  }

 private:
  posix_spawn_file_actions_t fa_;
};

class SpawnAttr {
 public:
  SpawnAttr() {
    if (int rc = posix_spawnattr_init(&attr_); rc != 0) throw Error(os_error_text(rc));
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// This process's environment with `overrides` set on top, as "NAME=value" texts.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    // An inherited entry whose name is overridden is skipped here and added below: with the
    // override LANG=C, an inherited "LANG=de" is dropped and "LANG=C" appended, so the child does
    // not see both.
    bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) { return o.first == name; });
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

// The pointers borrow the strings' own buffers, so `texts` must outlive the result and stay
// unchanged. The closing null marks the end of the array for exec.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

ExitStatus status_of(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
  return s;
}

}  // namespace

// Held through a unique_ptr, so the mutex and the pipes keep their address when the ChildProcess
// handle moves.
struct ChildProcess::Impl {
  struct Pipe {
    Fd fd;
    std::string pending;    // read; the bytes from `start` on are not yet handed over
    std::size_t start = 0;  // dropped before the next read, so handing over never moves the rest
    bool ended = false;
  };

  pid_t pid = -1;
  std::array<Pipe, 2> pipes;  // Stream::out, Stream::err

  std::mutex mu;  // guards reaped and status; held while the pid is signalled or reaped
  bool reaped = false;
  ExitStatus status;

  Pipe& pipe(Stream s) { return pipes[s == Stream::out ? 0 : 1]; }

  // Reads once more into the pipe's pending bytes; false at the stream's end.
  bool fill(Pipe& p) {
    std::array<char, 64 * 1024> buf;
    for (;;) {
      ssize_t n = ::read(p.fd.get(), buf.data(), buf.size());
      if (n > 0) {
        p.pending.append(buf.data(), static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Error("failed to read the output of process " + std::to_string(pid) + ": " +
                             os_error_text(errno));
      // A read of 0 bytes means that no process holds the write end any more. That can be later
      // than the child's own end if something it started inherited the pipe.
      p.ended = true;
      p.fd.reset();
      return false;
    }
  }

  // Reaps the child if it has ended; call with mu held.
  bool reap_locked(int flags) {
    // A second waitpid on a reaped id would fail or could meet a newer child with the same id.
    // With WNOHANG the call gives 0, and so false here, while the child runs; with flags 0 it
    // blocks instead.
    if (reaped) return true;
    int raw = 0;
    for (;;) {
      pid_t r = ::waitpid(pid, &raw, flags);
      if (r == pid) {
        status = status_of(raw);
        reaped = true;
        return true;
      }
      if (r == 0) return false;
      if (errno == EINTR) continue;
      // ECHILD: nothing left to reap under this id.
      reaped = true;
      // `status` keeps neither a code nor a signal in this case, so its success() is false.
      return true;
    }
  }

  void kill_locked() {
    if (reaped) return;
    // A negative id addresses the whole process group. The group id equals the child's pid because
    // spawn asks for a new group.
    if (::kill(-pid, SIGKILL) == 0) return;
    // The child may have left its group; the id itself is still ours until reaped.
    if (::kill(pid, SIGKILL) != 0 && errno != ESRCH)
      throw Error("failed to stop process " + std::to_string(pid) + ": " + os_error_text(errno));
  }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    // Replacing impl_ directly would drop the old Impl without stopping its child. `dying` takes
    // it over, and its destructor kills and reaps that child at the end of this block, after impl_
    // has its new value.
    ChildProcess dying(std::move(*this));
    impl_ = std::move(o.impl_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  // A moved-from handle has no Impl and nothing to stop.
  if (!impl_) return;
  try {
    {
      std::lock_guard lock(impl_->mu);
      if (impl_->reaped) return;
      impl_->kill_locked();
    }
    // wait() locks the mutex itself, so the lock above has to be released first; the mutex is not
    // recursive.
    wait();
  } catch (...) {
    // Nothing more can be done for a child that cannot be stopped.
  }
}

// The write ends stay in local Fds that close on return, also when something throws. If this
// process kept them open, reads would never see the end of a stream.
ChildProcess ChildProcess::spawn(const ProcessOptions& options) {
  auto [out_read, out_write] = make_pipe();
  auto [err_read, err_write] = make_pipe();

  FileActions fa;
  // The actions run in the child in the order they are added: the dup2 copies must exist before
  // the close-from step shuts the original descriptors.
  fa.check(posix_spawn_file_actions_addopen(fa.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  fa.check(posix_spawn_file_actions_adddup2(fa.get(), out_write.get(), STDOUT_FILENO));
  fa.check(posix_spawn_file_actions_adddup2(fa.get(), err_write.get(), STDERR_FILENO));
  // Whatever else is open here (also descriptors other threads opened without
  // close-on-exec) stays here.
  fa.check(posix_spawn_file_actions_addclosefrom_np(fa.get(), STDERR_FILENO + 1));
  if (!options.working_dir.empty()) fa.check(posix_spawn_file_actions_addchdir_np(fa.get(), options.working_dir.c_str()));

  SpawnAttr attr;
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  // The system does not let the handling of SIGKILL and SIGSTOP be changed, so both are taken out
  // of the set.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // Blocked and ignored signals are inherited across exec. An empty mask and default handling keep
  // this process's signal setup from reaching the child.
  posix_spawnattr_setsigmask(attr.get(), &none);
  posix_spawnattr_setsigdefault(attr.get(), &all);
  // Group 0 means a new group whose id is the child's pid, which kill_locked relies on.
  posix_spawnattr_setpgroup(attr.get(), 0);
  // An attribute set above takes effect only if its flag is given here.
  posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argv_texts;
  argv_texts.reserve(options.args.size() + 1);
  argv_texts.push_back(options.program.native());
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = child_environment(options.env);
  // Pointers are taken only once both text vectors are complete, since adding strings could move
  // the buffers they point to.
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, options.program.c_str(), fa.get(), attr.get(), argv.data(), envp.data());
  if (rc != 0) throw Error(os_error_text(rc));

  auto impl = std::make_unique<Impl>();
  impl->pid = pid;
  impl->pipes[0].fd = std::move(out_read);
  impl->pipes[1].fd = std::move(err_read);
  return ChildProcess(std::move(impl));
}

int ChildProcess::pid() const { return impl_->pid; }

// Example: with "ab\r\ncd" pending and start 0, the line end is found at 3, end becomes 2, "ab" is
// returned and start moves to 4. The next call finds no line end, shifts "cd" to the front and
// reads on; if the stream ends there, "cd" is returned, and the call after that gives nothing.
std::optional<std::string> ChildProcess::read_line(Stream stream, std::size_t max_line) {
  // With a limit of 0 the piece branch below would return empty text for ever without moving on.
  if (max_line == 0) max_line = 1;
  Impl::Pipe& p = impl_->pipe(stream);
  std::size_t searched = p.start;
  for (;;) {
    std::size_t nl = p.pending.find('\n', searched);
    if (nl != std::string::npos && nl - p.start <= max_line) {
      std::size_t end = nl > p.start && p.pending[nl - 1] == '\r' ? nl - 1 : nl;
      std::string line = p.pending.substr(p.start, end - p.start);
      p.start = nl + 1;
      return line;
    }
    // Example: with a limit of 4, "abcdefg\n" has its line end at 7, too far away, so "abcd" is
    // returned and start becomes 4. The next call finds the line end 3 bytes on and returns "efg".
    if (p.pending.size() - p.start >= max_line) {
      std::string piece = p.pending.substr(p.start, max_line);
      p.start += max_line;
      return piece;
    }
    // No line end in what is left: drop what was handed over, then read more.
    p.pending.erase(0, p.start);
    p.start = 0;
    // The bytes kept so far hold no line end, so the next search starts at the newly read ones and
    // a long line is not scanned again on each read.
    searched = p.pending.size();
    if (p.ended || !impl_->fill(p)) {
      if (p.pending.empty()) return std::nullopt;
      std::string last = std::move(p.pending);
      // A moved-from string has unspecified content; it must be empty for the next call to report
      // the end.
      p.pending.clear();
      if (!last.empty() && last.back() == '\r') last.pop_back();
      return last;
    }
  }
}

std::optional<ExitStatus> ChildProcess::try_wait() {
  std::lock_guard lock(impl_->mu);
  if (!impl_->reap_locked(WNOHANG)) return std::nullopt;
  return impl_->status;
}

ExitStatus ChildProcess::wait() {
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->reaped) return impl_->status;
  }
  // Waits without reaping, so the id stays ours (and kill() safe) until the lock is held.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(impl_->mu);
  // The child has already ended, so this does not wait for it to run on. If another thread reaped
  // it in the meantime, the call returns at once and the status that thread stored is given.
  impl_->reap_locked(0);
  return impl_->status;
}

void ChildProcess::kill() {
  std::lock_guard lock(impl_->mu);
  impl_->kill_locked();
}

// One thread serves both pipes through poll, so the child cannot block on one while the other is
// being read. It uses the same pending text as read_line: bytes left over from earlier calls are
// included, lines already handed over are not.
CapturedOutput capture_output(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                              std::size_t max_bytes) {
  using clock = std::chrono::steady_clock;
  ChildProcess::Impl& impl = *child.impl_;
  CapturedOutput result;
  auto take = [&](ChildProcess::Impl::Pipe& p, std::string& into) {
    // Example: with max_bytes 10, 8 bytes kept and 5 pending, room is 2, so 2 are appended, the
    // other 3 are dropped and truncated is set. Reading goes on past the limit so the child does
    // not stall on a full pipe.
    std::size_t room = max_bytes - std::min(max_bytes, into.size());
    std::size_t left = p.pending.size() - p.start;
    if (left > room) result.truncated = true;
    into.append(p.pending, p.start, std::min(room, left));
    p.pending.clear();
    p.start = 0;
  };
  auto ms_left = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    // The lower bound matters because poll waits without limit on a negative timeout. The upper
    // bound keeps the value within int; a later deadline just takes more rounds.
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
  };

  for (;;) {
    // Taking comes before the check for open pipes, so the bytes of the last fill are collected
    // before the loop ends.
    take(impl.pipes[0], result.out);
    take(impl.pipes[1], result.err);
    std::array<pollfd, 2> fds{};
    nfds_t n = 0;
    std::array<ChildProcess::Impl::Pipe*, 2> which{};
    for (auto& p : impl.pipes) {
      if (p.ended) continue;
      // Ended pipes are left out, so a slot number is not a stream number: once standard output
      // has ended, slot 0 is standard error. `which` leads from the slot back to its pipe.
      fds[n] = {p.fd.get(), POLLIN, 0};
      which[n++] = &p;
    }
    if (n == 0) break;
    if (clock::now() >= deadline) {
      result.timed_out = true;
      break;
    }
    int r = ::poll(fds.data(), n, ms_left());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Error("failed to wait for process output: " + os_error_text(errno));
    for (nfds_t i = 0; i < n; ++i)
      if (fds[i].revents != 0) impl.fill(*which[i]);
  }

  // Both streams have ended; the child should follow at once.
  while (!result.timed_out) {
    if (auto status = child.try_wait()) {
      result.status = *status;
      return result;
    }
    // A child can close both outputs and keep running, so the deadline holds here too.
    if (clock::now() >= deadline) {
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Reached only after a timeout. The kill comes first, as wait() has no time limit of its own.
  child.kill();
  result.status = child.wait();
  return result;
}

}  // namespace orv::platform
