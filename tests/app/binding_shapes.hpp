#pragma once
// Short texts of type descriptions for the binding tests: "string", "Instance[]",
// "nullable u64", "map<string, LibraryArtifact>", "VAMON_CHANNEL<LogLine>", "()".

#include "records/binding/description.hpp"

#include <string>

namespace orv::test {

inline std::string shape(const records::binding::TypeDescription& d) {
  namespace b = records::binding;
  if (const auto* p = d.as<b::Primitive>()) {
    switch (p->code) {
      case b::PrimitiveCode::i32: return "i32";
      case b::PrimitiveCode::i64: return "i64";
      case b::PrimitiveCode::u32: return "u32";
      case b::PrimitiveCode::u64: return "u64";
      case b::PrimitiveCode::usize: return "usize";
      case b::PrimitiveCode::boolean: return "bool";
      case b::PrimitiveCode::string: return "string";
    }
  }
  if (const auto* n = d.as<b::Nullable>()) return "nullable " + shape(*n->inner);
  if (const auto* l = d.as<b::List>()) {
    std::string item = shape(*l->item);
    return item.find(' ') == std::string::npos ? item + "[]" : "(" + item + ")[]";
  }
  if (const auto* m = d.as<b::Map>()) return "map<" + shape(*m->key) + ", " + shape(*m->value) + ">";
  if (const auto* t = d.as<b::Tuple>()) return t->elements.empty() ? "()" : "tuple";
  if (const auto* r = d.as<b::NamedReference>()) {
    std::string out(r->name);
    if (!r->generics.empty()) {
      out += '<';
      for (std::size_t i = 0; i < r->generics.size(); ++i) {
        if (i) out += ", ";
        out += shape(*r->generics[i].type);
      }
      out += '>';
    }
    return out;
  }
  return "inline definition";
}

}  // namespace orv::test
