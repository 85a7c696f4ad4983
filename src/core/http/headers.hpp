#pragma once
// An ordered list of HTTP header fields with case-insensitive names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::core::http {

class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Field> fields) : fields_(fields) {}

  // Adds a field, keeping any others of the same name.
  void add(std::string name, std::string value);
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  void remove(std::string_view name);

  // The first value of that name.
  std::optional<std::string> get(std::string_view name) const;
  std::vector<std::string> get_all(std::string_view name) const;
  bool contains(std::string_view name) const;

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  void clear() { fields_.clear(); }
  void reserve(std::size_t n) { fields_.reserve(n); }

 private:
  std::vector<Field> fields_;
};

bool iequals(std::string_view a, std::string_view b);

// "Content-Range: bytes FIRST-LAST/TOTAL" (TOTAL may be "*"), or "bytes */TOTAL" of a 416.
struct ContentRange {
  std::optional<std::uint64_t> first;  // absent in the "*/TOTAL" form
  std::optional<std::uint64_t> last;
  std::optional<std::uint64_t> total;  // absent when the server sent "*"
};

std::optional<ContentRange> parse_content_range(std::string_view value);

}  // namespace orv::core::http
