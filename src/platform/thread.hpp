#pragma once
// Threads with a stack size of our choosing.

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

namespace orv::platform {

// Runs `body` on a new thread named `name` (shortened to what the system keeps) with a
// stack of `stack_bytes`, and waits for it to end. Returns the exception that ended
// `body`, or nullptr when it returned. Throws orv::Error with the system's reason when
// the thread cannot be created.
std::exception_ptr run_on_thread(const std::string& name, std::size_t stack_bytes,
                                 std::function<void()> body);

}  // namespace orv::platform
