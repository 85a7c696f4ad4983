// The binding type map: type ids from declaration places, the map's order, registration
// (once, also while a type's own definition is being built) and how field tables map to
// descriptions.
#include "records/binding/describe.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::records::binding::test {

// A record that reaches itself; and two records of one name declared in two places.
struct Node {
  std::string label;
  std::vector<Node> children;
  std::optional<std::size_t> weight;
};
struct TwinA {
  bool a = false;
};
struct TwinB {
  bool b = false;
};
struct Flags {
  std::string plain;
  std::optional<std::string> maybe;
  std::vector<std::string> listed;
  std::optional<std::string> left_out;
  std::size_t count = 0;
  std::string service;
};

}  // namespace orv::records::binding::test

namespace orv::records::json {

namespace t = orv::records::binding::test;

template <>
struct RecordInfo<t::Node> {
  static constexpr std::string_view name = "Node";
  static constexpr std::string_view doc = " A tree.";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("label", &t::Node::label),
                                                 defaulted("children", &t::Node::children),
                                                 optional("weight", &t::Node::weight));
};

template <>
struct RecordInfo<t::TwinA> {
  static constexpr std::string_view name = "Twin";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("a", &t::TwinA::a));
};

template <>
struct RecordInfo<t::TwinB> {
  static constexpr std::string_view name = "Twin";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("b", &t::TwinB::b));
};

template <>
struct RecordInfo<t::Flags> {
  using R = t::Flags;
  static constexpr std::string_view name = "Flags";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("plain", &R::plain, " A doc."), optional("maybe", &R::maybe), defaulted("listed", &R::listed),
      optional("leftOut", &R::left_out).left_out_when_none(), required("count", &R::count).as_count(),
      required("service", &R::service).or_key("service_key"));
};

}  // namespace orv::records::json

namespace orv::records::binding {
namespace {

using test::Flags;
using test::Node;
using test::TwinA;
using test::TwinB;

TEST(TypeIds, Fnv1aOverNameModuleLineAndColumn) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);

  const DeclarationPlace place = place_of<Node>();
  EXPECT_EQ(place.file, "tests/records/binding/type_map_test.cpp");
  const std::string text = fmt::format("Node::orvikan::tests::records::binding::type_map_test:{}:{}", place.line,
                                       place.column);
  EXPECT_EQ(type_key<Node>().id, fnv1a64(text));

  struct Case {
    std::string_view file;
    std::string_view module;
  } cases[] = {
      {"src/records/results.hpp", "orvikan::records::results"},
      {"src/core/version/json/codecs.hpp", "orvikan::core::version::json::codecs"},
      {"src/app/channel.hpp", "orvikan::app::channel"},
      {"tests/x.cpp", "orvikan::tests::x"},
  };
  for (const auto& c : cases) {
    std::string module;
    for_each_module_part(c.file, [&](std::string_view part) {
      if (!module.empty()) module += "::";
      module += part;
    });
    EXPECT_EQ(module, c.module) << c.file;
    EXPECT_EQ(type_id("T", {c.file, 3, 9}), fnv1a64(fmt::format("T::{}:3:9", c.module))) << c.file;
  }
}

TEST(TypeKeys, OrderedByNameBytesThenId) {
  const std::vector<TypeKey> sorted = {
      {"Library", 5}, {"LibraryArtifact", 1}, {"ModUpdateInfo", 9},  {"ModpackUpdateInfo", 0},
      {"Twin", 1},    {"Twin", 2},            {"Twin\xc3\xa4", 0}, {"VAMON_CHANNEL", 7},
      {"VersionDownloads", 0},
  };
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_LT(sorted[i], sorted[i + 1]) << sorted[i].name << " before " << sorted[i + 1].name;
  }
}

TEST(Registration, OnceAndWithTheSameReference) {
  TypeMap map;
  const NamedReference first = register_type<Flags>(map);
  ASSERT_EQ(map.size(), 1u);
  const auto* slot = map.find(first.key);
  ASSERT_TRUE(slot && *slot);
  const NamedTypeEntry copy = **slot;

  const NamedReference again = type_reference<Flags>(map);
  EXPECT_EQ(again, first);
  EXPECT_TRUE(again.generics.empty());
  EXPECT_EQ(again.name, "Flags");
  EXPECT_EQ(again.key, type_key<Flags>());
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(**map.find(first.key), copy);
}

TEST(Registration, ATypeReachingItselfEndsAtItsEmptyEntry) {
  TypeMap map;
  const NamedReference ref = register_type<Node>(map);
  ASSERT_EQ(map.size(), 1u);
  const NamedTypeEntry* entry = map.entry("Node");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->doc, " A tree.");
  EXPECT_EQ(entry->place, place_of<Node>());
  const auto& def = std::get<StructDescription>(entry->definition);
  ASSERT_EQ(def.fields.size(), 3u);
  EXPECT_EQ(*def.fields[1].type, list_of(reference(ref)));
  EXPECT_TRUE(def.fields[1].optional);
  EXPECT_EQ(*def.fields[2].type, nullable(primitive(PrimitiveCode::u64)));

  // Reached while its entry is still empty: the reference, and nothing built.
  TypeMap building;
  building.insert_empty(type_key<Node>());
  EXPECT_EQ(register_type<Node>(building), ref);
  EXPECT_FALSE(*building.find(type_key<Node>()));
}

TEST(Registration, SameNameInTwoPlacesGivesTwoNeighbouringEntries) {
  TypeMap map;
  register_type<Node>(map);
  register_type<TwinB>(map);
  register_type<Flags>(map);
  register_type<TwinA>(map);
  ASSERT_EQ(map.size(), 4u);
  EXPECT_NE(type_key<TwinA>().id, type_key<TwinB>().id);

  std::vector<std::string_view> names;
  std::vector<std::uint64_t> twin_ids;
  for (const auto& [key, entry] : map) {
    names.push_back(key.name);
    if (key.name == "Twin") twin_ids.push_back(key.id);
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"Flags", "Node", "Twin", "Twin"}));
  ASSERT_EQ(twin_ids.size(), 2u);
  EXPECT_LT(twin_ids[0], twin_ids[1]);
}

TEST(FieldDescriptions, FromPresenceAndMarks) {
  TypeMap map;
  register_type<Flags>(map);
  const auto& def = std::get<StructDescription>(map.entry("Flags")->definition);
  struct Want {
    std::string_view name;
    TypeDescription type;
    bool optional;
  };
  const std::vector<Want> want = {
      {"plain", primitive(PrimitiveCode::string), false},
      {"maybe", nullable(primitive(PrimitiveCode::string)), false},
      {"listed", list_of(primitive(PrimitiveCode::string)), true},
      {"leftOut", nullable(primitive(PrimitiveCode::string)), true},
      {"count", primitive(PrimitiveCode::usize), false},
      {"service", primitive(PrimitiveCode::string), false},
  };
  ASSERT_EQ(def.fields.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(def.fields[i].name, want[i].name);
    EXPECT_EQ(*def.fields[i].type, want[i].type) << want[i].name;
    EXPECT_EQ(def.fields[i].optional, want[i].optional) << want[i].name;
    EXPECT_FALSE(def.fields[i].flatten);
    EXPECT_FALSE(def.fields[i].deprecation);
  }
  EXPECT_EQ(def.fields[0].doc, " A doc.");
  EXPECT_EQ(def.fields[1].doc, "");
  EXPECT_EQ(def.key, type_key<Flags>());
  EXPECT_TRUE(def.generics.empty());
  EXPECT_FALSE(def.tag);
}

TEST(FieldMarks, SecondKeyAndLeftOutNone) {
  Flags f;
  f.service = "s";
  EXPECT_EQ(json::to_json(f), R"({"plain":"","maybe":null,"listed":[],"count":0,"service":"s"})");
  f.left_out = "x";
  EXPECT_EQ(json::to_json(f), R"({"plain":"","maybe":null,"listed":[],"leftOut":"x","count":0,"service":"s"})");

  EXPECT_EQ(json::parse_text<Flags>(R"({"plain":"p","count":1,"service_key":"k"})").service, "k");
  EXPECT_EQ(json::from_value<Flags>(nlohmann::json::parse(R"({"plain":"p","count":1,"service":"k"})")).service, "k");
  try {
    json::parse_text<Flags>(R"({"plain":"p","count":1,"service_key":"k","service":"l"})");
    ADD_FAILURE() << "both keys read";
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "duplicate field `service` at line 1 column 50");
  }
  try {
    json::from_value<Flags>(nlohmann::json::parse(R"({"plain":"p","count":1,"service_key":"k","service":"l"})"));
    ADD_FAILURE() << "both keys read";
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "duplicate field `service`");
  }
  try {
    json::parse_text<Flags>(R"({"plain":"p","count":1})");
    ADD_FAILURE() << "missing field read";
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "missing field `service` at line 1 column 23");
  }
}

}  // namespace
}  // namespace orv::records::binding
