#pragma once
// What the benchmark programs share: a measured run in a process of its own, so that its
// peak memory and CPU time are its own, and medians.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace orv::bench {

// Forks; the child runs body(sample), then finish(sample, its own usage, its children's),
// and hands the sample back through a pipe. S is a plain struct with `bool ok` and a
// `char error[]`: a body that throws leaves ok false with its text.
template <class S, class Body, class Finish>
S in_child(Body body, Finish finish) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  ::sync();  // nothing dirty from the last run in the page cache
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    S s{};
    try {
      body(s);
      s.ok = true;
    } catch (const std::exception& e) {
      std::snprintf(s.error, sizeof s.error, "%s", e.what());
    }
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    finish(s, self, children);
    (void)!::write(fds[1], &s, sizeof s);
    ::_exit(0);
  }
  ::close(fds[1]);
  S s{};
  if (::read(fds[0], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) s.ok = false;
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return s;
}

// The sample of a run that must succeed: a failed one ends the benchmark with its text.
template <class S>
S checked(S s, const char* what) {
  if (!s.ok) {
    std::fprintf(stderr, "%s failed: %s\n", what, s.error);
    std::exit(1);
  }
  return s;
}

// User plus system seconds of a usage record.
inline double cpu_seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Finishers for in_child: the child's peak memory; with it, the CPU time of the child and
// of the programs it started.
template <class S>
void note_peak(S& s, const rusage& self, const rusage&) {
  s.peak_kib = self.ru_maxrss;
}

template <class S>
void note_cpu_and_peak(S& s, const rusage& self, const rusage& children) {
  s.cpu = cpu_seconds(self) + cpu_seconds(children);
  s.peak_kib = self.ru_maxrss;
}

inline double median(std::vector<double> xs) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  return xs.size() % 2 ? xs[xs.size() / 2] : (xs[xs.size() / 2 - 1] + xs[xs.size() / 2]) / 2;
}

// The samples of one measured row of a table; S has `wall` (seconds) and `peak_kib`, and
// `cpu` (seconds) where cpu() is used.
template <class S>
struct Row {
  std::string name;
  std::vector<S> samples{};

  template <class F>
  double median_of(F value) const {
    std::vector<double> xs;
    for (const auto& s : samples) xs.push_back(static_cast<double>(value(s)));
    return median(std::move(xs));
  }
  double wall() const { return median_of([](const S& s) { return s.wall; }); }
  double cpu() const { return median_of([](const S& s) { return s.cpu; }); }
  double peak_mib() const { return median_of([](const S& s) { return static_cast<double>(s.peak_kib) / 1024; }); }
};

}  // namespace orv::bench
