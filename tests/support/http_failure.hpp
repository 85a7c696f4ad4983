#pragma once
// The HttpError a request task ends with, run to its end on `rt`; a test failure (and a
// stand-in error) when it ends well.
//
//   EXPECT_EQ(std::string(test::http_failure(rt, client.get_mod(5)).what()), "...");

#include "core/http/error.hpp"
#include "core/runtime/runtime.hpp"
#include "core/runtime/task.hpp"

#include <gtest/gtest.h>

namespace orv::test {

template <class T>
core::http::HttpError http_failure(core::runtime::Runtime& rt, core::runtime::Task<T> task) {
  try {
    rt.block_on(std::move(task));
  } catch (const core::http::HttpError& e) {
    return e;
  }
  ADD_FAILURE() << "the call succeeded";
  return core::http::HttpError::decode("none");
}

}  // namespace orv::test
