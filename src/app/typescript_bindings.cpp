#include "app/typescript_bindings.hpp"

#include "app/channel.hpp"

#include <fmt/format.h>

namespace orv::app {

namespace b = records::binding;

std::string camel_case(std::string_view snake) {
  std::string out;
  out.reserve(snake.size());
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = !out.empty();
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

namespace {

// A JSDoc block of `doc` (each line keeps its leading blank), indented; nothing when empty.
void write_doc(std::string& out, std::string_view doc, std::string_view indent) {
  if (doc.empty()) return;
  std::string text(doc);
  for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at + 2)) text.insert(at + 1, "\\");
  out += indent;
  out += "/**\n";
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += indent;
    out += " *";
    out += std::string_view(text).substr(start, end - start);
    out += '\n';
    start = end + 1;
  }
  out += indent;
  out += " */\n";
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// A key as TypeScript accepts it unquoted, else quoted.
std::string property(std::string_view key) {
  bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9');
  for (char c : key) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  return plain ? std::string(key) : quoted(key);
}

class Writer {
 public:
  Writer() = default;

  std::string type(const b::TypeDescription& d) const {
    if (const auto* p = d.as<b::Primitive>()) {
      switch (p->code) {
        case b::PrimitiveCode::string: return "string";
        case b::PrimitiveCode::boolean: return "boolean";
        default: return "number";
      }
    }
    if (const auto* n = d.as<b::Nullable>()) return type(*n->inner) + " | null";
    if (const auto* l = d.as<b::List>()) {
      std::string item = type(*l->item);
      return item.find(' ') == std::string::npos ? item + "[]" : "(" + item + ")[]";
    }
    if (const auto* m = d.as<b::Map>()) return "Record<" + type(*m->key) + ", " + type(*m->value) + ">";
    if (d.as<b::Tuple>()) return "null";
    if (const auto* r = d.as<b::NamedReference>()) {
      std::string name = r->name == ChannelTypeInfo::name ? "Channel" : std::string(r->name);
      if (r->generics.empty()) return name;
      std::string out = name + "<";
      for (std::size_t i = 0; i < r->generics.size(); ++i) {
        if (i) out += ", ";
        out += type(*r->generics[i].type);
      }
      return out + ">";
    }
    return "unknown";
  }

  // "{ a: string; b?: number }" on one line, for a variant's fields beside its tag.
  std::string inline_fields(const std::vector<b::FieldDescription>& fields, std::string_view first) const {
    std::string out = "{ ";
    out += first;
    for (const auto& f : fields) {
      if (out.size() > 2) out += "; ";
      out += property(*f.name) + (f.optional ? "?: " : ": ") + type(*f.type);
    }
    return out + " }";
  }

  void declaration(std::string& out, const b::NamedTypeEntry& entry) const {
    write_doc(out, entry.doc, "");
    if (const auto* s = std::get_if<b::StructDescription>(&entry.definition)) {
      out += fmt::format("export interface {} {{\n", entry.name);
      for (const auto& f : s->fields) {
        write_doc(out, f.doc, "  ");
        out += fmt::format("  {}{}: {};\n", property(*f.name), f.optional ? "?" : "", type(*f.type));
      }
      out += "}\n";
      return;
    }
    const auto& e = std::get<b::EnumDescription>(entry.definition);
    std::vector<std::string> alternatives;
    for (const auto& v : e.variants) alternatives.push_back(variant(e.tagging, v));
    out += fmt::format("export type {} =\n", entry.name);
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      out += "  | " + alternatives[i] + (i + 1 == alternatives.size() ? ";\n" : "\n");
    }
  }

 private:
  std::string variant(const b::EnumTagging& tagging, const b::VariantDescription& v) const {
    const auto* named = std::get_if<b::NamedFields>(&v.fields);
    const auto* unnamed = std::get_if<b::UnnamedFields>(&v.fields);
    switch (tagging.kind) {
      case b::EnumTagging::Kind::external:
        return quoted(v.name);
      case b::EnumTagging::Kind::internal: {
        const std::string tag = property(tagging.tag) + ": " + quoted(v.name);
        return named ? inline_fields(named->fields, tag) : "{ " + tag + " }";
      }
      case b::EnumTagging::Kind::untagged:
        if (unnamed) return type(*unnamed->fields.at(0).type);
        if (named) return inline_fields(named->fields, "");
        return "null";
      case b::EnumTagging::Kind::adjacent:
        break;
    }
    return "unknown";
  }

};

void write_command(std::string& out, const Writer& w, const CommandDescription& d) {
  write_doc(out, d.doc, "  ");
  std::string parameters;
  std::string keys;
  for (const auto& a : d.arguments) {
    const std::string key = camel_case(a.name);
    if (!parameters.empty()) {
      parameters += ", ";
      keys += ", ";
    }
    parameters += key + ": " + w.type(a.type);
    keys += key;
  }
  const auto* pair = std::get_if<SuccessOrError>(&d.result);
  const std::string result = w.type(pair ? pair->success : std::get<PlainResult>(d.result).value);
  out += fmt::format("  {}({}): Promise<{}> {{\n", camel_case(d.name), parameters, result);
  if (keys.empty()) {
    out += fmt::format("    return invoke<{}>({});\n", result, quoted(d.name));
  } else {
    out += fmt::format("    return invoke<{}>({}, {{ {} }});\n", result, quoted(d.name), keys);
  }
  out += "  },\n";
}

}  // namespace

std::string typescript_bindings(const CommandMetadata& metadata) {
  const Writer w;
  std::string out =
      "// Generated from the back-end's command table and record tables by orvikan_bindings;\n"
      "// do not edit. Regenerate with: cmake --build <build folder> --target orvikan_write_bindings\n"
      "\n"
      "import { Channel, invoke } from \"./bridge\";\n"
      "\n"
      "export { Channel };\n"
      "\n"
      "// The back-end's commands. Each answers the command's result, or rejects with its error\n"
      "// text (a string) unchanged.\n"
      "export const commands = {\n";
  for (const auto& d : metadata.commands) write_command(out, w, d);
  out += "};\n";
  for (const auto& [key, entry] : metadata.types) {
    if (!entry || key.name == ChannelTypeInfo::name) continue;
    out += '\n';
    w.declaration(out, *entry);
  }
  return out;
}

}  // namespace orv::app
