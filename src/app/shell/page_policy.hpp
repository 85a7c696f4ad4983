#pragma once
// The content security policy of the front-end's pages. The build's embedding step writes
// it into every page as a meta element, so it holds whatever serves the page.

#include <optional>
#include <string>
#include <string_view>

namespace orv::app::shell {

// Own files only, plus images from the local-file scheme, https and data: addresses.
inline constexpr std::string_view front_end_policy =
    "default-src 'self'; img-src 'self' asset: https: data:; style-src 'self' 'unsafe-inline'; "
    "object-src 'none'; frame-src 'none'";

// True when the page already carries a Content-Security-Policy meta element.
bool has_policy_meta(std::string_view html);

// The page with `<meta http-equiv="Content-Security-Policy" content="policy">` as the first
// element of its head, so it governs every script and style the page names; the page
// unchanged when it carries a policy of its own; nothing when it has no head element.
std::optional<std::string> with_policy_meta(std::string_view html, std::string_view policy);

}  // namespace orv::app::shell
