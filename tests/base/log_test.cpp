#include "base/log.hpp"

#include "support/log_capture.hpp"

#include <gtest/gtest.h>

TEST(Log, DroppedWithoutSubscriberAndCapturedWithOne) {
  auto previous = orv::log::set_subscriber(nullptr);
  EXPECT_FALSE(orv::log::enabled(orv::log::Level::error, "orvik_core::download"));
  orv::log::info("orvik_core::download", "dropped {}", 1);
  {
    orv::test::LogCapture capture;
    orv::log::warn("orvik_db::crypto", "key {} replaced", "file");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "WARN orvik_db::crypto: key file replaced");
    EXPECT_TRUE(capture.contains("replaced"));
  }
  EXPECT_EQ(orv::log::subscriber(), nullptr);
  orv::log::set_subscriber(previous);
}
