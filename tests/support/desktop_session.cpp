/*
 * Starts programs on a private X display and watches them from outside. A session gets its folders
 * and environment from DesktopHome and runs as a ChildProcess, where two threads collect its
 * output under one mutex while the caller waits for lines or for the exit. The rest needs no help
 * from the program: process trees and memory come from /proc, windows from separate X connections.
 * MapWatcher reports only windows mapped after it was made, so it has to exist before the window
 * appears.
 */
#include "support/desktop_session.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

extern char** environ;

namespace orv::test {

namespace {

using Clock = std::chrono::steady_clock;

// Starts from this process's own environment and drops the unset names before adding the given
// ones, so a name in both lists ends up set. DesktopHome::session relies on that order for
// DISPLAY.
std::vector<std::string> environment_with(const ChildProcess::Options& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset) env.erase(name);
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into the strings given, which must stay alive and unchanged until the spawn
// call has returned; the closing null ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Follows the shell: exit code 3 stays 3, death by signal 9 becomes 128 + 9 = 137.
int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                   std::to_string(width) + "x" + std::to_string(height) + "x24",
                                   "-nolisten", "tcp", "-noreset"};
  auto argv = pointers(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Xvfb writes the display number to the descriptor it is told about: keep it open there.
  posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  // The write end is closed here too, right after the spawn; otherwise an Xvfb that dies early
  // would never show as end of file on the read end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(fds[0]);
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = ::read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // pid_ is -1 after a failed start, and kill with -1 would signal every process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int raw = 0;
  ::waitpid(pid_, &raw, 0);
}

// The child gets /dev/null as input, a pipe for each output, and a process group of its own whose
// id equals its pid; the destructor needs that group to end descendants along with the child.
ChildProcess::ChildProcess(Options options) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  auto env = environment_with(options);
  auto envp = pointers(env);
  auto argv = pointers(options.argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  started_ = Clock::now();
  int rc = posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  // posix_spawnp returns the error number itself, so strerror gets rc and not errno.
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("cannot start " + options.argv.at(0) + ": " + std::strerror(rc));
  }
  out_reader_ = std::thread([this, fd = out[0]] { read_loop(fd, true); });
  err_reader_ = std::thread([this, fd = err[0]] { read_loop(fd, false); });
}

// A zero wait tells whether the child has ended; if not, the negative pid kills its whole group.
// The readers finish only when no process holds the write ends any more, so a surviving descendant
// with inherited output would keep the joins waiting.
ChildProcess::~ChildProcess() {
  if (!wait(std::chrono::milliseconds(0))) {
    ::kill(-pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
}

// Lines of both outputs go into one list in the order the threads take the lock, while unfinished
// lines are kept apart in partial_, so half a line of one output never runs into the other.
void ChildProcess::read_loop(int fd, bool is_stdout) {
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(mu_);
    if (!is_stdout) errors_.append(buffer, static_cast<std::size_t>(n));
    auto& partial = partial_[is_stdout ? 0 : 1];
    partial.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0, end;
    while ((end = partial.find('\n', start)) != std::string::npos) {
      lines_.push_back(partial.substr(start, end - start));
      start = end + 1;
    }
    partial.erase(0, start);
    cv_.notify_all();
  }
  ::close(fd);
  std::lock_guard lock(mu_);
  auto& partial = partial_[is_stdout ? 0 : 1];
  if (!partial.empty()) lines_.push_back(std::move(partial));
  cv_.notify_all();
}

std::vector<std::string> ChildProcess::output_lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::string ChildProcess::error_text() const {
  std::lock_guard lock(mu_);
  return errors_;
}

// Looks at lines that came before the call as well. match runs with the lock held, so it must not
// call back into this object.
std::optional<std::string> ChildProcess::wait_for_line(const std::function<bool(const std::string&)>& match,
                                                       std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  std::size_t seen = 0;
  auto until = Clock::now() + limit;
  for (;;) {
    for (; seen < lines_.size(); ++seen) {
      if (match(lines_[seen])) return lines_[seen];
    }
    if (cv_.wait_until(lock, until) == std::cv_status::timeout) {
      // Lines may have arrived just as the time ran out, so the rest are tried once more.
      for (; seen < lines_.size(); ++seen) {
        if (match(lines_[seen])) return lines_[seen];
      }
      return std::nullopt;
    }
  }
}

// The kernel hands out an exit status once, so it is stored and later calls answer from status_. A
// limit of 0 makes a single check; an empty result means still running or that waitpid failed.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mu_);
    if (status_) return status_;
  }
  auto until = Clock::now() + limit;
  for (;;) {
    int raw = 0;
    pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      std::lock_guard lock(mu_);
      status_ = status_of(raw);
      return status_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::signal(int number) { ::kill(pid_, number); }

// Makes the folders of a throwaway home and a browser that only appends the address it is given to
// opened.txt. The desktop entry and mimeapps.list make it the handler for http and https, so links
// the program opens can be read back with opened_addresses.
DesktopHome::DesktopHome(std::filesystem::path root) : root_(std::move(root)) {
  namespace stdfs = std::filesystem;
  for (const char* folder : {"home", "data/applications", "config", "cache", "runtime", "bin"})
    stdfs::create_directories(root_ / folder);
  stdfs::permissions(root_ / "runtime", stdfs::perms::owner_all);
  auto browser = root_ / "bin/browser";
  std::ofstream(browser) << "#!/bin/sh\necho \"$1\" >> \"" << (root_ / "opened.txt").string() << "\"\n";
  stdfs::permissions(browser, stdfs::perms(0755));
  std::ofstream(root_ / "data/applications/orvikan-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << browser.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
  std::ofstream(root_ / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=orvikan-test-browser.desktop\n"
      << "x-scheme-handler/https=orvikan-test-browser.desktop\n";
}

std::string DesktopHome::opened_addresses() const {
  std::ifstream in(root_ / "opened.txt");
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The started child is dbus-run-session, with the program below it, so process_tree is the way to
// find the program's own pid. With an empty display DISPLAY stays unset.
ChildProcess::Options DesktopHome::session(const std::string& program, const std::string& display) const {
  ChildProcess::Options options;
  options.argv = {"dbus-run-session", "--", program};
  options.env = {
      {"HOME", (root_ / "home").string()},
      {"XDG_DATA_HOME", (root_ / "data").string()},
      {"XDG_CONFIG_HOME", (root_ / "config").string()},
      {"XDG_CACHE_HOME", (root_ / "cache").string()},
      {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
      {"NO_AT_BRIDGE", "1"},
  };
  options.unset = {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"};
  if (!display.empty()) options.env["DISPLAY"] = display;
  return options;
}

std::vector<pid_t> child_processes(pid_t parent) {
  std::vector<pid_t> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (!end || *end != '\0' || pid <= 0) continue;
    // Through the stream, not a buffer iterator: a process that ends while it is read
    // fails the read (ESRCH), which the stream notes and a buffer iterator throws.
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The name stands in parentheses and may itself hold spaces or a parenthesis, so the last one
    // is sought: `12 (a) b) S 7` leaves `S 7`, parent 7.
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(dir);
  return out;
}

std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> out{root};
  // The list grows while it is walked, hence the index: push_back could invalidate an iterator.
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (pid_t child : child_processes(out[i])) out.push_back(child);
  }
  return out;
}

std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

namespace {

// A "<field>  <n> kB" line of one of the process's /proc files, in bytes; 0 when absent.
std::size_t kilobyte_field(pid_t pid, const char* file, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    // For `VmHWM:   1234 kB` stoull skips the blanks, stops at the unit, and the result is 1234 *
    // 1024 = 1263616. The colon in the field name keeps `Pss:` from matching `Pss_Anon:`.
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) * 1024;
  }
  return 0;
}

}  // namespace

std::size_t peak_resident_bytes(pid_t pid) { return kilobyte_field(pid, "status", "VmHWM:"); }

// Shared pages are divided among the processes that map them, so the figures of a process tree can
// be added up.
std::size_t proportional_bytes(pid_t pid) { return kilobyte_field(pid, "smaps_rollup", "Pss:"); }

std::size_t Screenshot::distinct_colours() const {
  return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

void Screenshot::write_ppm(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  for (auto p : pixels) {
    char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

std::optional<Screenshot> capture_window(const std::string& display_name, int width, int height) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return std::nullopt;
  std::optional<Screenshot> shot;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !shot; ++i) {
      XWindowAttributes attrs;
      // XGetImage on a window that is not viewable is an X error, not a null result.
      if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable) continue;
      if (attrs.width != width || attrs.height != height) continue;
      XImage* image = XGetImage(display, children[i], 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
      if (!image) continue;
      Screenshot s{width, height, {}};
      s.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
      XDestroyImage(image);
      shot = std::move(s);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return shot;
}

struct MapWatcher::Connection {
  Display* display = nullptr;
};

MapWatcher::MapWatcher(const std::string& display) : x_(std::make_unique<Connection>()) {
  x_->display = XOpenDisplay(display.c_str());
  if (x_->display) {
    XSelectInput(x_->display, DefaultRootWindow(x_->display), SubstructureNotifyMask);
    // Waits until the server has taken the selection, so a window mapped right after the
    // constructor is not missed.
    XSync(x_->display, False);
  }
}

MapWatcher::~MapWatcher() {
  if (x_->display) XCloseDisplay(x_->display);
}

// Events are used up as they are read, so a second call waits for a later window. The time is when
// the event was read here.
std::optional<Clock::time_point> MapWatcher::wait(std::chrono::milliseconds limit) {
  if (!x_->display) return std::nullopt;
  int fd = ConnectionNumber(x_->display);
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    // Xlib may already hold events in its queue, which poll on the descriptor would not show, so
    // the queue is emptied first.
    while (XPending(x_->display)) {
      XEvent event;
      XNextEvent(x_->display, &event);
      if (event.type == MapNotify) return Clock::now();
    }
    pollfd p{fd, POLLIN, 0};
    // The wait is kept between 1 and 50 ms: 500 left polls for 50, 0 left for 1, and a negative
    // number, which poll takes as endless, cannot occur.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    ::poll(&p, 1, static_cast<int>(std::max<long long>(1, std::min<long long>(left, 50))));
  }
  return std::nullopt;
}

}  // namespace orv::test
