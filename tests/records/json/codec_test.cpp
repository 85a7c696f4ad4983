#include "records/json/codec.hpp"

#include <gtest/gtest.h>

namespace orv::records::json {
namespace {

using Objects = std::map<std::string, std::uint64_t>;

TEST(Codec, MapsKeepTheLaterKey) {
  EXPECT_EQ(parse_text<Objects>(R"({"b":1,"a":2,"b":3})"), (Objects{{"a", 2}, {"b", 3}}));
  EXPECT_EQ(parse_text<Objects>(R"({"a":1,"b":2,"c":3,"c":4,"ab":5})"), (Objects{{"a", 1}, {"ab", 5}, {"b", 2}, {"c", 4}}));
  EXPECT_EQ(from_value<Objects>(nlohmann::json::parse(R"({"b":1,"a":2})")), (Objects{{"a", 2}, {"b", 1}}));
  EXPECT_EQ(to_json(Objects{{"b", 1}, {"a", 2}}), R"({"a":2,"b":1})");
  try {
    parse_text<Objects>("[1]");
    FAIL();
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "invalid type: sequence, expected a map at line 1 column 0");
  }
  try {
    parse_text<std::vector<std::string>>(R"({"a":1})");
    FAIL();
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "invalid type: map, expected a sequence at line 1 column 0");
  }
}

TEST(Codec, Pretty) {
  struct Case {
    std::string compact;
    std::string want;
  } cases[] = {
      {"{}", "{}"},
      {R"({"a":[],"b":{},"c":[1,{"d":"x,:{[\"y"}]})",
       "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    {\n      \"d\": \"x,:{[\\\"y\"\n    }\n  ]\n}"},
      {R"(["\\",null])", "[\n  \"\\\\\",\n  null\n]"},
  };
  for (const auto& c : cases) EXPECT_EQ(pretty(c.compact), c.want);
}

}  // namespace
}  // namespace orv::records::json
