/*
 * Checks the two rules for instance names: what trimming removes, and which names can serve as a
 * single folder name.
 */
#include "core/instance/names.hpp"

#include "base/error.hpp"
#include "support/error_of.hpp"

#include <gtest/gtest.h>

namespace orv::core::instance {
namespace {

TEST(InstanceNames, TrimTakesUnicodeWhiteSpaceFromBothEnds) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"  My World\t", "My World"},
      {"\u00a0\u3000Welt\u2003\u202f", "Welt"},
      {"inner  space", "inner  space"},
      {" \n\r\v\f", ""},
      {"", ""},
      {"x\xff ", "x\xff"},  // a stray byte is a character, not space
      {"\u200bzero width", "\u200bzero width"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_name(c.in), c.out) << c.in;
}

TEST(InstanceNames, OnlyNamesOfOneFolderPass) {
  // The check does not trim, so " padded " passes, yet a name of nothing but white space fails.
  for (std::string ok : {"Survival", "Base (Kopie 2)", "Ünïcödé 世界", " padded ", "a.b", "..."})
    EXPECT_NO_THROW(check_instance_name(ok)) << ok;
  for (std::string bad : {"", ".", "..", "a/b", "/abs", "a\\b", "C:", "\t ", "\u3000"}) {
    EXPECT_EQ(test::error_of([&] { check_instance_name(bad); }), invalid_name_text(bad)) << bad;
  }
  // The explicit length keeps the NUL inside the string; from a plain literal it would end at "a".
  EXPECT_THROW(check_instance_name(std::string("a\0b", 3)), Error);
}

}  // namespace
}  // namespace orv::core::instance
