/*
 * Runs a function on a new pthread with a given stack size and waits for it. The Job lives on the
 * caller's stack and is lent to the thread by pointer, which holds because run_on_thread joins
 * before it reads the error and returns.
 */
#include "platform/thread.hpp"

#include "base/error.hpp"
#include "base/os_error.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace orv::platform {

namespace {

struct Job {
  std::string name;
  std::function<void()> body;
  std::exception_ptr error;
};

void* thread_main(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // Linux keeps 15 bytes of a thread name.
  pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
  try {
    job->body();
  } catch (...) {
    // An exception that left the thread's start function would end the whole program, so it is
    // carried back to the caller.
    job->error = std::current_exception();
  }
  return nullptr;
}

Error system_error(int code) { return Error(os_error_text(code)); }

}  // namespace

std::exception_ptr run_on_thread(const std::string& name, std::size_t stack_bytes,
                                 std::function<void()> body) {
  Job job{name, std::move(body), nullptr};
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) throw system_error(rc);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &job);
  // Both steps above leave their result in rc, so the attributes are released before any throw.
  pthread_attr_destroy(&attr);
  if (rc != 0) throw system_error(rc);
  pthread_join(thread, nullptr);
  return job.error;
}

}  // namespace orv::platform
