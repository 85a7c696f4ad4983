/*
 * Puts a policy into a page by plain text search, without parsing the HTML. Searches run on a
 * lower-case copy, and the offset found there is used to cut the original, whose spelling stays as
 * it was.
 */
#include "app/shell/page_policy.hpp"

#include <algorithm>
#include <cctype>

namespace orv::app::shell {

namespace {

// Works byte by byte and keeps the length, so offsets in the copy hold in the original. The
// unsigned char matters: std::tolower is undefined for negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Where the opening <head ...> tag ends (one past its '>'), or npos.
std::size_t head_tag_end(const std::string& lowered) {
  std::size_t at = 0;
  while ((at = lowered.find("<head", at)) != std::string::npos) {
    // The character after "<head" tells the tag from "<header>". In "<html><head><title>" the tag
    // starts at 6, its '>' is at 11, and the result is 12.
    char next = at + 5 < lowered.size() ? lowered[at + 5] : '\0';
    if (next == '>' || std::isspace(static_cast<unsigned char>(next))) {
      auto close = lowered.find('>', at);
      return close == std::string::npos ? std::string::npos : close + 1;
    }
    at += 5;
  }
  return std::string::npos;
}

// The value stands in double quotes, so the single quotes of 'self' can stay.
std::string attribute_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

bool has_policy_meta(std::string_view html) {
  auto lowered = lower(html);
  std::size_t at = 0;
  while ((at = lowered.find("<meta", at)) != std::string::npos) {
    auto close = lowered.find('>', at);
    // Both words must stand in the same tag; a tag that is never closed runs to the end of the
    // text.
    auto tag = lowered.substr(at, close == std::string::npos ? std::string::npos : close - at);
    if (tag.find("content-security-policy") != std::string::npos && tag.find("http-equiv") != std::string::npos)
      return true;
    at += 5;
  }
  return false;
}

std::optional<std::string> with_policy_meta(std::string_view html, std::string_view policy) {
  if (has_policy_meta(html)) return std::string(html);
  auto at = head_tag_end(lower(html));
  if (at == std::string::npos) return std::nullopt;
  std::string out(html.substr(0, at));
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += attribute_escaped(policy);
  out += "\">";
  out += html.substr(at);
  return out;
}

}  // namespace orv::app::shell
